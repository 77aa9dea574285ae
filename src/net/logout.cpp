#include "logout.h"

void sendLogout() {}
