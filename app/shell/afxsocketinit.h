#ifndef ZELVAN_AFXSOCKETINIT_H
#define ZELVAN_AFXSOCKETINIT_H

namespace zelvan {

// The socket start-up that the program does before anything else. Sockets on
// this platform need none, so it always succeeds; start-up takes it as a
// replaceable function, so that its failure path can be run too.
bool AfxSocketInit();

}  // namespace zelvan

#endif  // ZELVAN_AFXSOCKETINIT_H
