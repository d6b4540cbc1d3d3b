// Why an exchange with a box failed. The link still answers 0 or -1; the
// kind is told beside it, so the ledger can tell a dead box from a slow one.
#pragma once

enum class LinkFailure {
    None,       // the last call succeeded
    Refused,    // the box's address refused or could not be reached
    TimedOut,   // the connect or the exchange ran past its bound
    Closed,     // the box closed or reset the connection
    Malformed,  // a reply with another code, or one the station cannot take
    Local,      // this side: no socket, no address, no link open
};

// A short stable name for records and logs ("timed_out").
const char* LinkFailureName(LinkFailure failure);
