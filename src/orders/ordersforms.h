/*
 * Declares one function, taking no arguments and returning nothing, for other files to call.
 */
#pragma once

void registerOrdersForms();
