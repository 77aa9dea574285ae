#pragma once

void registerMessagingForms();
