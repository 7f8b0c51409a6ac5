#pragma once

class QWidget;

namespace velmora::serving {
class CaddyManager;
}

namespace velmora::serving::views {

// Lets the Caddy manager explain, in a window-modal question over `window`, why it needs an
// administrator's step (the right of Caddy to use ports 80 and 443) before the system's password
// prompt appears. `window` must outlive the manager's use of it or be guarded by the caller.
void connectPrivilegePrompt(CaddyManager& caddy, QWidget* window);

} // namespace velmora::serving::views
