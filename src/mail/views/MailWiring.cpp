/*
 * Registers a factory and a refresh action for the Emails tab; both lambdas hold the store by
 * reference, so it has to outlive the registered entries.
 */
#include "mail/views/MailWiring.h"

#include "mail/EmailStore.h"
#include "mail/views/EmailInboxView.h"

namespace velmora::mail {

void wireMailArea(ui::ScreenFactories& screens, const MailAreaServices& services) {
    EmailStore& store = services.emailStore;
    screens.screens.insert(AppState::AppTab::Emails, [&store](QWidget* parent) -> QWidget* {
        return new EmailInboxView(store, MailViewServices::standard(), parent);
    });
    screens.refresh.insert(AppState::AppTab::Emails, [&store] { store.refreshEmails(); });
}

} // namespace velmora::mail
