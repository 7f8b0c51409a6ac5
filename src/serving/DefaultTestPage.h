#pragma once

#include <QString>

namespace velmora::serving {

// The page Caddy serves for .test hosts that belong to no site: one self-contained document.
QString defaultTestPageHtml();

} // namespace velmora::serving
