/*
 * Declares the call that registers the account windows with Forms.
 */
#pragma once

void registerAccountsForms();
