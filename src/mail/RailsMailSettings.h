#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace velmora::mail {

// The marked block of mail settings that points a Rails site's development environment at the
// capture server, and the file work around config/environments/development.rb.
namespace rails_mail {

// The block as inserted: an empty first line, the settings, and a line break after the end marker.
QString settingsBlock(const QString& host, const QString& port);
// "host" (default "localhost") and "port" (default 2525) of a settings map, in plain text.
QString hostSetting(const QVariantMap& settings);
QString portSetting(const QVariantMap& settings);

// The text with any earlier block (current or older markers) removed and a new block inserted
// before the last line that is exactly "end"; nothing when the text has no such line.
std::optional<QString> insertBlock(const QString& text, const QString& host, const QString& port);
// The text without the current block. A block is only recognised when both its markers stand as
// whole lines, so a hand-edited file with a lone marker is left alone.
QString removeBlock(const QString& text);

// Whether the application loads Action Mailer, so that `config.action_mailer` is known in its
// environment files: config/application.rb requires "rails/all" or "action_mailer/railtie" (in a
// line that is no comment), and its Gemfile.lock, when there is one, lists the actionmailer gem.
// The settings block in any other application stops its server at start.
bool loadsActionMailer(const QString& projectPath);

// The file work of a site start and stop, for the process manager. Both report only to the log.
// An application that does not load Action Mailer gets no block (an earlier one is taken out),
// and the log says why; the site's Overview lists it among the configuration issues.
void configureSite(const QString& siteName, const QString& projectPath, const QVariantMap& settings);
void removeSiteConfiguration(const QString& siteName, const QString& projectPath);

} // namespace rails_mail
} // namespace velmora::mail
