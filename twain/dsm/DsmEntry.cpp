// The manager library's one exported function.
#include "twain/dsm/Manager.h"

#include <new>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY *pOrigin,
                                                                      TW_IDENTITY *pDest, TW_UINT32 DG,
                                                                      TW_UINT16 DAT, TW_UINT16 MSG,
                                                                      TW_MEMREF pData)
{
    // Nothing may unwind into the application.
    try {
        return Manager::Instance().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
    } catch (...) {
        return TWRC_FAILURE;
    }
}

// The entry keeps the protocol's type.
static_assert(std::is_same_v<decltype(&DSM_Entry), DSMENTRYPROC>);
