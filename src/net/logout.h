#pragma once

// Sends the logout request for the current member; the answer is not used and
// any failure is ignored.
void sendLogout();
