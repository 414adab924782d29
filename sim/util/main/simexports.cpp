// The three exports of the sim library.
#include "sim/util/main/simmain.h"

extern "C" int32_t SimMain(void* instance, int32_t, const char* command_line, void* net_session, int32_t,
                           pf::Window main_window, pf::DisplayObject* host_display) {
    return krv::RunSimMain(instance, command_line, net_session, main_window, host_display);
}

extern "C" pf::LResult SimWindowProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    return krv::SimWindowProcedure(w, msg, wp, lp);
}

// Exported and never called; kept for the export table's sake.
extern "C" void* foo() {
    return nullptr;
}
