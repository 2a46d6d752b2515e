// The identities of the type library (library, interfaces, coclasses), as widl writes them from the IDL.
#include <windows.h>

#include "Quelbix_i.c"
