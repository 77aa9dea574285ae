#pragma once
#include "gateways/peerprotocol.h"

// Registers the message windows; the message window listens at peerListen
// (port 8088 on every address unless the program or a test says otherwise).
void registerMessagingForms(const PeerEndpoint &peerListen = PeerEndpoint{});
