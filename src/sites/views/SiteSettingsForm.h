#pragma once

#include "platform/Result.h"

#include <QDateTime>
#include <QString>

namespace velmora {
class ProjectSite;
}

namespace velmora::sites::views {

// The values the site settings tab edits, held apart from the site until they are saved.
struct SiteSettingsDraft {
    QString deploymentType;
    QString hatchboxAppId;
    QString hatchboxAccountId;
    QString hatchboxDeployToken;
    QString hatchboxBearerToken;
    QString customCaddyConfig;
    bool useCustomCaddyConfig = false;

    static SiteSettingsDraft from(const ProjectSite& site);
    bool hatchboxComplete() const; // all four texts non-empty (spaces count)
    // Why a typed token cannot be used (a line break or another control character inside it), or
    // empty. White space at the ends is no problem: it is trimmed when saved.
    QString tokenProblem() const;
    friend bool operator==(const SiteSettingsDraft&, const SiteSettingsDraft&) = default;
};

// Writes the draft into the site: the Hatchbox texts trimmed of spaces and tabs, the flags that
// follow the deployment type, and the time of the change. A token the secure store could not
// give is only replaced when the person typed one.
void applyDraft(const SiteSettingsDraft& draft, ProjectSite& site, const QDateTime& now);

// What a save changes in the site, kept to put back when the store refuses the save.
struct SiteSettingsBackup {
    SiteSettingsDraft values;
    QDateTime updatedAt;
    bool hatchboxEnabled = false;
    bool kamalEnabled = false;
    bool deployTokenKnown = false;
    bool bearerTokenKnown = false;

    static SiteSettingsBackup of(const ProjectSite& site);
    // Puts the values back; a token that was never known is left as the person typed it, since
    // writing the empty text it read as would delete the stored one.
    void restore(ProjectSite& site) const;
};

// The editor text after inserting an example: the example alone into an empty editor, else after
// a blank line.
QString withExample(const QString& text, const QString& example);

// The example snippets offered under the editor.
QString basicAuthExample();
QString customHeadersExample();
QString pathRoutingExample();

// The messages of the two checks.
QString hatchboxCheckMessage(const Result<bool, QString>& outcome);
QString caddyCheckMessage(const Result<void, QString>& outcome);

} // namespace velmora::sites::views
