// The DLL's entry point: starts the worker thread and returns at once.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "worker/worker.h"

namespace {

HMODULE worker_reference = nullptr;

DWORD WINAPI worker_thread(LPVOID parameter)
{
    worker_main(parameter);
    // The worker leaves through kernel32, never returning into this module:
    // dropping its reference may unmap the module, and no code of ours may
    // run after that.
    FreeLibraryAndExitThread(worker_reference, 0);
}

}  // namespace

// The worker owns a reference to this module for as long as its code runs.
// A host that calls FreeLibrary while the worker runs therefore only drops its
// own reference: the module stays mapped and the worker keeps working until
// the process ends, instead of executing freed code. Once the worker has left
// (a refused second instance, or the loop ended) the module unloads normally.
// Waiting for the worker inside DLL_PROCESS_DETACH is no alternative: the
// loader lock is held there, and the worker's MCI calls may load or free
// driver DLLs, which needs that lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        DisableThreadLibraryCalls(instance);
        HMODULE reference = nullptr;
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&worker_thread),
                                &reference))
            break;
        worker_reference = reference;
        // Every layer's record starts at its load-time value; the Settings
        // get their defaults here, before the worker reads any of them.
        reset_process_state();
        HANDLE thread = CreateThread(nullptr, 0, worker_thread, nullptr, 0, nullptr);
        if (thread) CloseHandle(thread);
        else FreeLibrary(reference);  // never the last reference: the loader holds one
        break;
    }
    case DLL_PROCESS_DETACH:
        request_worker_stop();
        break;
    default:
        break;
    }
    return TRUE;
}
