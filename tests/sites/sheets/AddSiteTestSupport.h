/*
 * Wires the wizard's services together once for its test fixtures. The constructor opens the
 * store, builds the Caddy and site managers, saves four runtime environments and installs the
 * script that plays ruby. A test passes services() to a wizard model, lets it work, and then reads
 * the effects back through calls(), the site manager or a second store opened on the same file.
 * Models must be destroyed before the world, since they work on its objects.
 */
#pragma once

// A world for the add-site wizard: a real store in a temporary home, a site manager over the real
// serving pieces (nothing is started), Ruby and Node.js environments, and a stand-in `ruby` in
// the first Ruby environment's binary folder that records every run.

#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "platform/ProcessCommandExecutor.h"
#include "serving/CaddyManager.h"
#include "serving/HostsFileManager.h"
#include "serving/SSLCertificateGenerator.h"
#include "serving/ServingTestSupport.h"
#include "sites/lifecycle/SiteManager.h"
#include "sites/sheets/AddSiteWizardModel.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace velmora::test {

// Reports success for each start and launches nothing, so a SiteRunner and a SiteManager can be
// built without a process manager.
class IdleController : public SiteProcessController {
public:
    Result<void, QString> startSite(const SiteSnapshot&) override { return {}; }
    Result<void, QString> startSite(const SiteSnapshot&, const ProjectProcess&) override { return {}; }
    void stopSite(const SiteSnapshot&) override {}
};

// Records its arguments, folder and Ruby variables; `rails new NAME` makes NAME with a Procfile.dev
// and a .ruby-version. While a file "hold" lies next to it the run waits (for a minute at most), a
// file "fail" makes it fail.
inline constexpr char kFakeRuby[] = R"SH(#!/bin/sh
dir="$(dirname "$0")"
{ printf 'ARGS'; for a in "$@"; do printf ' [%s]' "$a"; done; printf '\n'
  echo "PWD $(pwd)"
  for v in RUBY_VERSION RUBY_ROOT RUBY_BIN_PATH GEM_HOME GEM_PATH PATH RUBYOPT TERM FORCE_COLOR \
           IRB_USE_AUTOCOMPLETE DISABLE_SPRING; do echo "$v $(printenv $v)"; done; } >> "$dir/calls.log"
i=0; while [ -f "$dir/hold" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i + 1)); done
if [ -f "$dir/fail" ]; then echo "rails exploded" >&2; exit 3; fi
mkdir -p "$4" && printf 'web: bin/rails server\n' > "$4/Procfile.dev" && printf '3.3.0\n' > "$4/.ruby-version"
echo "      create  $4"
echo "a warning" >&2
echo "END" >> "$dir/calls.log"
)SH";

class WizardWorld {
public:
    WizardWorld()
        : paths(servingPaths(home))
        , runner(sandboxedRunner(paths), home.executor())
        , hosts(paths.system.hostsFile, runner)
        , certificates(paths, executor, runner) {
        writeFile(paths.system.hostsFile, "127.0.0.1 localhost\n");
        auto opened = ModelStore::open(home.paths().storePath(), home.secureStore(), home.ports());
        EXPECT_TRUE(opened.ok());
        store = std::move(opened.value());
        caddy = std::make_unique<serving::CaddyManager>(paths, serving::ServingSettings{}, executor, hosts);
        siteManager = std::make_unique<sites::SiteManager>(*caddy, siteRunner, hosts, certificates);
        // Two versions per runtime let a test tell which one was matched from a version file. The
        // first of each kind also serves as the expected fallback, so the order of these calls
        // matters.
        ruby = addEnvironment(QStringLiteral("Ruby A"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
        otherRuby = addEnvironment(QStringLiteral("Ruby B"), RuntimeType::Ruby, QStringLiteral("3.2.2"));
        node = addEnvironment(QStringLiteral("Node A"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
        otherNode = addEnvironment(QStringLiteral("Node B"), RuntimeType::NodeJs, QStringLiteral("18.19.0"));
        // addEnvironment only inserts into the context; this single save writes all four
        // environments to the store.
        EXPECT_TRUE(context().save().ok());
        writeFile(rubyBin() + QStringLiteral("/ruby"), kFakeRuby);
        // The script is started as a program through its #! line, which needs the execute right
        // for the owner.
        QFile::setPermissions(rubyBin() + QStringLiteral("/ruby"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(projects());
    }
    ~WizardWorld() {
        // The site manager was built on *caddy and so goes first; the store and the other members
        // follow after this body.
        siteManager.reset();
        caddy.reset();
    }

    ModelContext& context() { return store->mainContext(); }
    QString installRoot() const { return home.file(QStringLiteral(".velmora")); }
    // The version in this path must stay the same as that of the ruby environment, or the wizard
    // would look for the binary in another folder.
    QString rubyBin() const { return installRoot() + QStringLiteral("/versions/ruby/3.3.0/bin"); }
    QString projects() const { return home.file(QStringLiteral("code")); }
    // The script appends, so several runs in one world follow each other in this text.
    QString calls() const { return QString::fromUtf8(readFile(rubyBin() + QStringLiteral("/calls.log"))); }
    // Hands out this world's own context, executor and site manager, so changes made by a wizard
    // can be seen directly through the world.
    sites::sheets::AddSiteWizardServices services() {
        return {context(), executor, *siteManager, installRoot(), home.path()};
    }
    RuntimeEnvironment* addEnvironment(const QString& name, RuntimeType type, const QString& version) {
        auto* environment = new RuntimeEnvironment(name, type, version);
        context().insert(environment);
        return environment;
    }
    // The stored sites as a fresh store reads them.
    QStringList storedSiteNames() {
        // A second store sees what was saved and not what is merely inserted in the first one's
        // context. If it cannot be opened, the list is empty too.
        auto reopened = ModelStore::open(home.paths().storePath(), home.secureStore(), home.ports());
        QStringList names;
        if (reopened.ok())
            for (ProjectSite* site : reopened.value()->mainContext().fetch<ProjectSite>())
                names.append(site->name());
        return names;
    }

    // The order of declaration is the order of construction: home, then the paths from it, and
    // executor before certificates. The three pointers at the end of the group depend on
    // everything above and are filled in the constructor body.
    TempHome home;
    serving::ServingPaths paths;
    PrivilegedRunner runner;
    serving::HostsFileManager hosts;
    ProcessCommandExecutor executor;
    serving::SSLCertificateGenerator certificates;
    IdleController controller;
    SiteRunner siteRunner{controller, std::chrono::milliseconds(20)};
    std::unique_ptr<ModelStore> store;
    std::unique_ptr<serving::CaddyManager> caddy;
    std::unique_ptr<sites::SiteManager> siteManager;
    RuntimeEnvironment* ruby = nullptr;
    RuntimeEnvironment* otherRuby = nullptr;
    RuntimeEnvironment* node = nullptr;
    RuntimeEnvironment* otherNode = nullptr;
};

} // namespace velmora::test
