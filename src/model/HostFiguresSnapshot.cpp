// HostFailureText: the words the window shows for each reason.
#include "model/HostFiguresSnapshot.h"

namespace tess {

// Maps each failure reason to a string literal, so the pointer stays valid for the whole run and
// is never freed.
const char* HostFailureText(THostFailure failure) {
    switch (failure) {
        case THostFailure::None: return "";
        case THostFailure::Refused: return "refused";
        case THostFailure::NoAnswer: return "no answer within 1 s";
        case THostFailure::WrongEcho: return "wrong echo";
        case THostFailure::ClosedByHost: return "closed by the host";
        case THostFailure::Unreachable: return "unreachable";
        case THostFailure::NameNotFound: return "name not found";
    }
    // Only a value cast from outside the enumerators gets here; it reads like None.
    return "";
}

}  // namespace tess
