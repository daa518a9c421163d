#ifndef ZELVAN_RESOURCE_H
#define ZELVAN_RESOURCE_H

namespace zelvan {

// The resources by number: the two dialog templates, the string table's
// entries and the application icon.
enum ResourceId : unsigned {
  IDD_ABOUTBOX = 100,
  IDS_ABOUTBOX = 101,
  IDD_ZELVAN_DIALOG = 102,
  IDP_SOCKETS_INIT_FAILED = 103,
  IDR_MAINFRAME = 128,
};

// The controls of both dialogs by number; every number the program uses is here.
enum DialogItem : int {
  kItemStatic = -1,  // every label, and the About box's icon
  kItemOk = 1,
  kItemCancel = 2,  // "E X I T"
  kItemWrite1 = 1000,
  kItemLog = 1001,  // multi-line log pane
  kItemPath1 = 1002,
  kItemBrowse1 = 1003,
  kItemCode1 = 1004,
  kItemWrite2 = 1005,
  kItemCode2 = 1006,
  kItemWrite3 = 1007,
  kItemCode3 = 1008,
  kItemWrite4 = 1009,
  kItemCode4 = 1010,
  kItemOutPath = 1011,  // path of the deny file last built
  kItemPath2 = 1012,
  kItemBrowse2 = 1013,
  kItemPath3 = 1014,
  kItemBrowse3 = 1015,
  kItemPath4 = 1016,
  kItemBrowse4 = 1017,
  kItemPath5 = 1018,
  kItemBrowse5 = 1019,
  kItemWrite5 = 1020,
  kItemCode5 = 1021,
  kItemWrite6 = 1022,
  kItemCode6 = 1023,
  kItemWrite7 = 1024,
  kItemCode7 = 1025,
  kItemWrite8 = 1026,
  kItemCode8 = 1027,
};

}  // namespace zelvan

#endif  // ZELVAN_RESOURCE_H
