#include "link/link_failure.h"

const char* LinkFailureName(LinkFailure failure)
{
    switch (failure) {
    case LinkFailure::None: return "none";
    case LinkFailure::Refused: return "refused";
    case LinkFailure::TimedOut: return "timed_out";
    case LinkFailure::Closed: return "closed";
    case LinkFailure::Malformed: return "malformed";
    case LinkFailure::Local: return "local";
    }
    return "local";
}
