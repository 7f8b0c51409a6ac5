#pragma once

#include "ui/ScreenFactories.h"

namespace velmora::mail {

class EmailStore;

// What the mail area's screens need from the application.
struct MailAreaServices {
    EmailStore& emailStore;
};

// Registers the inbox as the "Emails" screen and the toolbar's refresh on it.
void wireMailArea(ui::ScreenFactories& screens, const MailAreaServices& services);

} // namespace velmora::mail
