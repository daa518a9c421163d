#ifndef ZELVAN_DIALOGTEMPLATES_H
#define ZELVAN_DIALOGTEMPLATES_H

#include <cstddef>

#include "resource.h"

namespace zelvan {

// A place in dialog units: x, y, width, height.
struct Place {
  int x, y, cx, cy;
};

enum class ControlKind {
  kDefPushButton,      // the default push button
  kPushButton,         //
  kLText,              // static text, left-aligned
  kRText,              // static text, right-aligned
  kEditText,           // single-line edit, scrolling horizontally
  kMultiLineEditText,  // multi-line edit with a vertical scroll bar, no word wrap
  kIcon,               // the application icon
};

// One control of a dialog template. Every control is visible; all but labels
// and icons are tab stops.
struct DialogControl {
  int number;
  ControlKind kind;
  const char* text;  // UTF-8
  Place place;
  bool disabled = false;
};

struct DialogTemplate {
  unsigned id;
  const char* caption;  // UTF-8; empty: no title text
  int cx, cy;           // size in dialog units
  const char* fontFace;
  int pointSize;
  const DialogControl* controls;
  std::size_t controlCount;

  const DialogControl* begin() const { return controls; }
  const DialogControl* end() const { return controls + controlCount; }
};

// Template 102, the main dialog, in creation order.
inline constexpr DialogControl kZelvanDialogControls[] = {
    {kItemOk, ControlKind::kDefPushButton, "OK", {368, 385, 50, 14}, true},
    {kItemCancel, ControlKind::kPushButton, "E X I T", {419, 385, 50, 14}},
    {kItemStatic, ControlKind::kLText, "Output file path name  :", {7, 193, 78, 9}},
    {kItemOutPath, ControlKind::kEditText, "", {7, 205, 421, 17}},
    {kItemLog, ControlKind::kMultiLineEditText, "", {7, 230, 462, 101}},

    {kItemStatic,
     ControlKind::kLText,
     "delegated-afrinic-extended-latest : アフリカ",
     {7, 17, 188, 9}},
    {kItemPath1, ControlKind::kEditText, "", {7, 30, 421, 17}},
    {kItemBrowse1, ControlKind::kPushButton, " < < ", {435, 30, 26, 17}},
    {kItemStatic, ControlKind::kLText, "delegated-apnic-extended-latest : アジア", {7, 51, 164, 9}},
    {kItemPath2, ControlKind::kEditText, "", {7, 63, 421, 17}},
    {kItemBrowse2, ControlKind::kPushButton, " < < ", {435, 63, 26, 17}},
    {kItemStatic, ControlKind::kLText, "delegated-arin-extended-latest : 北米", {7, 87, 184, 9}},
    {kItemPath3, ControlKind::kEditText, "", {7, 99, 421, 17}},
    {kItemBrowse3, ControlKind::kPushButton, " < < ", {435, 99, 26, 17}},
    {kItemStatic, ControlKind::kLText, "delegated-lacnic-extended-latest : 南米", {7, 123, 188, 9}},
    {kItemPath4, ControlKind::kEditText, "", {7, 135, 421, 17}},
    {kItemBrowse4, ControlKind::kPushButton, " < < ", {435, 135, 26, 17}},
    {kItemStatic,
     ControlKind::kLText,
     "delegated-ripencc-extended-latest : 欧州／ロシア",
     {7, 157, 185, 9}},
    {kItemPath5, ControlKind::kEditText, "", {7, 169, 421, 17}},
    {kItemBrowse5, ControlKind::kPushButton, " < < ", {435, 169, 26, 17}},

    {kItemStatic, ControlKind::kRText, "CC : ", {15, 338, 20, 10}},
    {kItemCode1, ControlKind::kEditText, "", {38, 338, 25, 13}},
    {kItemWrite1, ControlKind::kPushButton, "Write 1", {70, 338, 46, 13}},
    {kItemStatic, ControlKind::kRText, "CC : ", {132, 338, 20, 10}},
    {kItemCode2, ControlKind::kEditText, "", {155, 338, 25, 13}},
    {kItemWrite2, ControlKind::kPushButton, "Write 2", {187, 338, 46, 13}},
    {kItemStatic, ControlKind::kRText, "CC : ", {246, 338, 20, 10}},
    {kItemCode3, ControlKind::kEditText, "", {269, 338, 25, 13}},
    {kItemWrite3, ControlKind::kPushButton, "Write 3", {301, 338, 46, 13}},
    {kItemStatic, ControlKind::kRText, "CC : ", {354, 338, 20, 10}},
    {kItemCode4, ControlKind::kEditText, "", {377, 338, 25, 13}},
    {kItemWrite4, ControlKind::kPushButton, "Write 4", {409, 338, 46, 13}},
    {kItemStatic, ControlKind::kRText, "CC : ", {15, 358, 20, 10}},
    {kItemCode5, ControlKind::kEditText, "", {38, 358, 25, 13}},
    {kItemWrite5, ControlKind::kPushButton, "Write 5", {70, 358, 46, 13}},
    {kItemStatic, ControlKind::kRText, "CC : ", {133, 357, 20, 10}},
    {kItemCode6, ControlKind::kEditText, "", {156, 357, 25, 13}},
    {kItemWrite6, ControlKind::kPushButton, "Write 6", {188, 357, 46, 13}},
    {kItemStatic, ControlKind::kRText, "CC : ", {246, 358, 20, 10}},
    {kItemCode7, ControlKind::kEditText, "", {269, 358, 25, 13}},
    {kItemWrite7, ControlKind::kPushButton, "Write 7", {301, 358, 46, 13}},
    {kItemStatic, ControlKind::kRText, "CC : ", {353, 358, 20, 10}},
    {kItemCode8, ControlKind::kEditText, "", {376, 358, 25, 13}},
    {kItemWrite8, ControlKind::kPushButton, "Write 8", {408, 358, 46, 13}},
};

inline constexpr DialogTemplate kZelvanDialog = {
    IDD_ZELVAN_DIALOG,
    "",
    476,
    406,
    "MS UI Gothic",
    9,
    kZelvanDialogControls,
    sizeof kZelvanDialogControls / sizeof kZelvanDialogControls[0]};

// Template 100, the About box.
inline constexpr DialogControl kAboutBoxControls[] = {
    {kItemStatic, ControlKind::kIcon, "", {14, 14, 21, 20}},
    {kItemStatic, ControlKind::kLText, "Zelvan、バージョン 1.0", {42, 14, 114, 8}},
    {kItemStatic, ControlKind::kLText, "国別 ipv4 Deny list  を作成する。", {42, 26, 114, 8}},
    {kItemOk, ControlKind::kDefPushButton, "OK", {113, 41, 50, 14}},
};

inline constexpr DialogTemplate kAboutBox = {
    IDD_ABOUTBOX,
    "Zelvan について",
    170,
    62,
    "MS UI Gothic",
    9,
    kAboutBoxControls,
    sizeof kAboutBoxControls / sizeof kAboutBoxControls[0]};

}  // namespace zelvan

#endif  // ZELVAN_DIALOGTEMPLATES_H
