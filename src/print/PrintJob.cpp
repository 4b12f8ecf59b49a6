#include "print/RODAVEvo.h"

// The print job itself is not written yet: every task fails here without a
// message, and the worker goes on with the next one.
int CRODAVEvo::Print(const RODAVEvoINFO* /*pInfo*/) {
    return 0;
}
