// Installing one Node.js version through the application's own copy of NVM.
#include "runtimes/NodeBinaryManager.h"

#include "platform/AtomicFile.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::runtimes {

namespace {

// Qt's permission flags use one hexadecimal digit per class, so this is rwx for owner and user and
// r-x for group and others, not an octal mode.
constexpr auto kExecutable = QFileDevice::Permissions(0x7755);

// Built on first use and shared by statusMessage and the follower in installWithNVM. The rules
// depend on the wording of NVM's output, but only for the messages shown: whether an installation
// succeeded is decided by the exit status and by running the binary.
const QList<StatusRule>& nvmRules() {
    static const QList<StatusRule> rules = {
        {{QStringLiteral("Downloading"), QStringLiteral("node-")}, {}, "Downloading Node.js binary..."},
        {{QStringLiteral("Computing checksum")}, {}, "Verifying the Node.js download..."},
        {{QStringLiteral("Checksums do not match")}, {}, "The Node.js download does not match its checksum"},
        {{QStringLiteral("Downloaded")}, {}, "Download complete, installing..."},
        {{QStringLiteral("download complete")}, {}, "Download complete, installing..."},
        {{}, {QStringLiteral("Installing"), QStringLiteral("installing")}, "Installing Node.js files..."},
        {{},
         {QStringLiteral("Now using node"), QStringLiteral("installed")},
         "Node.js installation completed successfully!"},
        {{}, {QStringLiteral("Error"), QStringLiteral("error")}, "Installation error encountered..."},
        {{}, {QStringLiteral("Failed"), QStringLiteral("failed")}, "Installation step failed..."},
    };
    return rules;
}

} // namespace

std::optional<QString> NodeBinaryManager::statusMessage(const QString& output) {
    return firstStatusMessage(output, nvmRules());
}

// Root and version are saved in variables before "set --" clears the arguments. That step is
// needed because a sourced script sees the caller's arguments, and nvm.sh would take them as its
// own. The closing "node --version" gives the script its exit status, so a Node.js that cannot run
// makes the whole script fail.
QString NodeBinaryManager::installScriptText() {
    // The checksum guard copies NVM's function by text. "declare -f" prints the definition, the
    // leading name is cut off, and eval defines the rest under the velmora_ name. The new function
    // of the old name then calls that copy and removes the archive when it fails. This must stay
    // after nvm.sh is sourced, which defines the function, and before "nvm install", which uses
    // it. If NVM has no function of that name, the block is skipped.
    return QStringLiteral(
        "#!/bin/bash\n"
        "set -e\n"
        "\n"
        "# The values arrive as arguments: install root, version, Node.js mirror, io.js mirror\n"
        "root=\"$1\"\n"
        "version=\"$2\"\n"
        "\n"
        "# Set up NVM environment\n"
        "export NVM_DIR=\"$root/nvm\"\n"
        "export NVM_VERSIONS_NODE_DIR=\"$root/versions/node\"\n"
        "export NVM_NODEJS_ORG_MIRROR=\"$3\"\n"
        "export NVM_IOJS_ORG_MIRROR=\"$4\"\n"
        "set --\n"
        "\n"
        "# Source NVM\n"
        "[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"\n"
        "\n"
        "# NVM reports an archive whose checksum does not match (or is missing) and then goes on to\n"
        "# unpack and run it. Here a failed comparison removes the archive, so NVM finds nothing to\n"
        "# install and the installation fails before anything from it runs.\n"
        "if declare -F nvm_compare_checksum >/dev/null; then\n"
        "    nvm_checked=\"$(declare -f nvm_compare_checksum)\"\n"
        "    eval \"velmora_nvm_compare_checksum${nvm_checked#nvm_compare_checksum}\"\n"
        "    nvm_compare_checksum() {\n"
        "        velmora_nvm_compare_checksum \"$@\" && return 0\n"
        "        [ -n \"${1-}\" ] && command rm -f -- \"$1\"\n"
        "        echo \"Velmora.app: refused ${1##*/}: its checksum does not match the mirror's SHASUMS256.txt\" >&2\n"
        "        return 1\n"
        "    }\n"
        "fi\n"
        "\n"
        "# Create versions directory if it doesn't exist\n"
        "mkdir -p \"$root/versions/node\"\n"
        "\n"
        "# Install Node.js\n"
        "echo \"Installing Node.js $version...\"\n"
        "nvm install \"$version\"\n"
        "\n"
        "# Verify installation\n"
        "echo \"Verifying Node.js installation...\"\n"
        "node --version");
}

// The root and mirrors are fixed in the text when it is written, so a changed setting reaches the
// wrapper only when installNVM runs again. Quoting keeps a root with spaces or quotes as one shell
// word. The final "$@" hands the caller's arguments to nvm unchanged.
QString NodeBinaryManager::wrapperScriptText(const QString& root, const QString& nodeMirror,
                                             const QString& iojsMirror) {
    return QStringLiteral("#!/bin/bash\n"
                          "# Velmora.app NVM wrapper\n"
                          "export NVM_DIR=") +
           shellQuote(root + QStringLiteral("/nvm")) +
           QStringLiteral("\n"
                          "export NVM_NODEJS_ORG_MIRROR=") +
           shellQuote(nodeMirror) +
           QStringLiteral("\n"
                          "export NVM_IOJS_ORG_MIRROR=") +
           shellQuote(iojsMirror) +
           QStringLiteral("\n"
                          "\n"
                          "# Override NVM's default installation directory to use our structure\n"
                          "export NVM_VERSIONS_NODE_DIR=") +
           shellQuote(root + QStringLiteral("/versions/node")) +
           QStringLiteral("\n"
                          "\n"
                          "# Source NVM\n"
                          "[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"\n"
                          "\n"
                          "# Execute NVM command\n"
                          "nvm \"$@\"");
}

// Runs in two stages: installNVM when NVM is absent, then installWithNVM. The first failure is
// returned as it is, and 1.0 is reported only when both stages are done.
Result<void, InstallError> NodeBinaryManager::install(const QString& version,
                                                      const ProgressCallback& progress) {
    // Quitting outlasts this reset: stopRunningTools sets both flags, so an installation that
    // starts after it begins with the stop flag already set.
    m_stopping = m_quitting.load(); // a cancel of the installation before this one is spent
    // This has to come before the stages, since the version becomes part of file names and a
    // script argument. installWithNVM does not check it again.
    if (!isValidVersionText(version))
        return Result<void, InstallError>::failure(
            error(6, QStringLiteral("Invalid Node.js version: ") + version,
                  QStringLiteral("Choose a version from the list, such as 20.11.0.")));
    progress(QStringLiteral("Preparing Node.js installation..."), 0.0);
    // The presence of nvm.sh is the only test, so a copy that is already there is kept whatever
    // its age.
    if (!QFileInfo::exists(installRoot() + QStringLiteral("/nvm/nvm.sh"))) {
        progress(QStringLiteral("Installing NVM first..."), 0.1);
        // Fits installNVM's own 0 to 1 scale into the first 30 percent: its final 1.0 becomes 0.3,
        // where the next stage starts.
        const auto scaled = [&](const QString& message, double fraction) {
            progress(message, fraction * 0.3);
        };
        if (auto nvm = installNVM(scaled); !nvm.ok())
            return nvm;
    }
    progress(QStringLiteral("Installing Node.js ") + version + QStringLiteral(" via NVM..."), 0.3);
    if (auto installed = installWithNVM(version, progress); !installed.ok())
        return installed;
    progress(QStringLiteral("Node.js ") + version + QStringLiteral(" installation complete!"), 1.0);
    SystemLog::log(QStringLiteral("Node.js ") + version +
                   QStringLiteral(" installed successfully using NVM"));
    return {};
}

// Downloads and unpacks in a temporary folder and replaces the installed NVM only after that has
// worked, so a failed download leaves an existing copy untouched. Code 1 means that the archive
// could not be fetched, code 2 that unpacking, copying or writing the wrapper failed.
Result<void, InstallError> NodeBinaryManager::installNVM(const ProgressCallback& progress) {
    using R = Result<void, InstallError>;
    const QString root = installRoot();
    SystemLog::log(QStringLiteral("Installing NVM to Velmora.app directory..."));
    progress(QStringLiteral("Downloading NVM from GitHub..."), 0.1);
    const WorkFolder work(temporaryDir(), QStringLiteral("nvm-"));
    const QString extracted = work.path() + QStringLiteral("/extracted");
    QDir().mkpath(extracted);
    SystemLog::log(QStringLiteral("Downloading NVM from ") + m_config.nvmArchive.url.toString());
    const auto fetched = fetchPinnedArchive(m_executor, m_config.nvmArchive, work.path() + QStringLiteral("/nvm.tar.gz"),
                                            extracted, &m_stopping);
    if (!fetched.ok()) {
        SystemLog::log(QStringLiteral("Failed to fetch NVM: ") + fetched.error().message);
        InstallError e = fetchError(QStringLiteral("NodeBinaryManager"), 1, QStringLiteral("NVM"), m_config.nvmArchive,
                                    fetched.error());
        // fetchPinnedArchive covers both download and unpacking, so the unpacking case is given
        // the code that the copy failure below uses.
        if (fetched.error().kind == FetchFailure::Extract)
            e.code = 2;
        return R::failure(e);
    }
    progress(QStringLiteral("Extracting NVM..."), 0.3);
    progress(QStringLiteral("Installing NVM to Velmora.app directory..."), 0.5);
    const QString nvmDir = root + QStringLiteral("/nvm");
    // Clears the old tree so that no files of an earlier copy are mixed with the new ones.
    // Everything under nvm goes, including any Node.js version still in NVM's default place there.
    QDir(nvmDir).removeRecursively();
    if (!copyTree(extracted, nvmDir))
        return R::failure(error(2, QStringLiteral("Failed to extract NVM archive"),
                                QStringLiteral("Could not copy NVM into ") + nvmDir));
    // The scripts here source nvm.sh, which needs only read permission, so they do not depend on
    // this call succeeding.
    QFile::setPermissions(nvmDir + QStringLiteral("/nvm.sh"), kExecutable);
    SystemLog::log(QStringLiteral("NVM files copied to ") + nvmDir);
    progress(QStringLiteral("Configuring NVM..."), 0.8);
    // The wrapper sources nvm.sh by its path, so it is written after the NVM files are in place.
    const QString wrapper = root + QStringLiteral("/bin/nvm");
    const auto written = writeFileAtomically(
        wrapper, wrapperScriptText(root, m_config.nodeMirror, m_config.iojsMirror).toUtf8(), kExecutable);
    if (!written.ok())
        return R::failure(error(2, QStringLiteral("Failed to write the NVM wrapper"), written.error()));
    SystemLog::log(QStringLiteral("NVM wrapper script created at ") + wrapper);
    progress(QStringLiteral("NVM installation complete"), 1.0);
    SystemLog::log(QStringLiteral("NVM installed successfully to ") + nvmDir);
    return {};
}

// Runs the install script and then makes sure that the binary is at the application's own path and
// works. An exit status of 0 is not enough, because NVM may have put the version in its default
// folder, from which it is then moved. Codes: 3 for a missing nvm.sh, 5 for a script that could
// not be written, started or finished with status 0, and 4 for a binary that is absent or does not
// run.
Result<void, InstallError> NodeBinaryManager::installWithNVM(const QString& version,
                                                             const ProgressCallback& progress) {
    using R = Result<void, InstallError>;
    const QString root = installRoot();
    const QString nvmScript = root + QStringLiteral("/nvm/nvm.sh");
    if (!QFileInfo::exists(nvmScript))
        return R::failure(error(3, QStringLiteral("NVM script not found"),
                                QStringLiteral("NVM installation may have failed")));
    SystemLog::log(QStringLiteral("Using NVM script at: ") + nvmScript);
    progress(QStringLiteral("Starting Node.js ") + version + QStringLiteral(" installation with NVM..."),
             0.4);
    const WorkFolder work(temporaryDir(), QStringLiteral("nvm-install-"));
    const QString script = work.path() + QStringLiteral("/install-node-") + version + QStringLiteral(".sh");
    if (auto w = writeFileAtomically(script, installScriptText().toUtf8(), kExecutable); !w.ok())
        return R::failure(
            error(5, QStringLiteral("NVM installation failed"), QStringLiteral("NVM error: ") + w.error()));

    FollowedRun run;
    // The order must match the script's $1 to $4. The values are separate arguments, so spaces in
    // the root need no quoting here.
    run.command = {QStringLiteral("/bin/bash"), script, root, version, m_config.nodeMirror,
                   m_config.iojsMirror};
    run.environment = {{QStringLiteral("NVM_DIR"), root + QStringLiteral("/nvm")},
                       {QStringLiteral("NVM_VERSIONS_NODE_DIR"), root + QStringLiteral("/versions/node")}};
    run.logPath = script + QStringLiteral(".log");
    run.pollInterval = m_config.pollInterval;
    // The flag is atomic because a cancel or quit may set it from another thread while this one is
    // blocked in runFollowed.
    run.stop = &m_stopping;
    StatusFollower steps(nvmRules());
    // The callback holds references to steps and progress, which is sound because runFollowed is
    // called within this scope. Messages from the script are reported at a fixed 0.5, so the
    // fraction stays there until the binary has been verified.
    run.onOutput = [&](const QByteArray& chunk) {
        steps.follow(utf8OrFallback(chunk, QString()), [&](const QString& message) { progress(message, 0.5); });
    };
    progress(QStringLiteral("NVM is downloading and installing Node.js ") + version + QStringLiteral("..."),
             0.5);
    SystemLog::log(QStringLiteral("Starting NVM installation script for Node.js ") + version);
    const FollowedOutcome outcome = runFollowed(m_executor, run);
    const QString text = utf8OrFallback(outcome.output, QStringLiteral("No output captured"));
    const auto fail = [&](InstallError e) {
        SystemLog::log(QStringLiteral("Failed to run NVM: ") + e.description);
        return R::failure(std::move(e));
    };
    // This test must come first, since the lines below dereference the status. Without a status
    // the reason is in launchError; with a non-zero one it is in the script's output.
    if (!outcome.exitStatus)
        return fail(error(5, QStringLiteral("NVM installation failed"),
                          QStringLiteral("NVM error: ") + outcome.launchError));
    SystemLog::log(QStringLiteral("NVM final output: ") + text);
    SystemLog::log(QStringLiteral("NVM exit status: ") + QString::number(*outcome.exitStatus));
    if (*outcome.exitStatus != 0) {
        SystemLog::log(QStringLiteral("NVM failed with status ") + QString::number(*outcome.exitStatus));
        SystemLog::log(QStringLiteral("NVM error output: ") + text);
        return fail(
            error(5, QStringLiteral("NVM installation failed"), QStringLiteral("NVM error: ") + text));
    }
    // The application's folders carry the bare version, NVM's carry a "v": versions/node/20.11.0
    // here and nvm/versions/node/v20.11.0 below.
    const QString destination = versionsDir() + u'/' + version;
    const QString node = destination + QStringLiteral("/bin/node");
    SystemLog::log(QStringLiteral("Checking for Node.js binary at: ") + node);
    // Stops at 0.9 because install reports the final 1.0.
    const auto succeed = [&](const QString& how) {
        progress(QStringLiteral("Node.js ") + version +
                     QStringLiteral(" installation completed successfully!"),
                 0.9);
        SystemLog::log(how);
        SystemLog::log(QStringLiteral("Node.js binary verified at: ") + node);
        return R();
    };
    // The binary is run as well as looked for, so a file that exists but cannot start does not
    // count as installed.
    if (QFileInfo::exists(node) && works(node))
        return succeed(QStringLiteral("Successfully installed Node.js ") + version +
                       QStringLiteral(" using NVM"));
    const QString source = root + QStringLiteral("/nvm/versions/node/v") + version;
    if (QFileInfo(source).isDir()) {
        SystemLog::log(QStringLiteral("Found Node.js installation at default NVM location: ") + source);
        // The parent folder must exist before the rename. The rename does not replace an existing
        // destination, so a version folder already there sends this to the failure branch.
        if (QDir().mkpath(versionsDir()) && QDir().rename(source, destination)) {
            SystemLog::log(QStringLiteral("Moved Node.js installation from ") + source +
                           QStringLiteral(" to ") + destination);
            // Checked again at the new path, since that is the one the rest of the application
            // uses.
            if (QFileInfo::exists(node) && works(node))
                return succeed(QStringLiteral("Successfully installed and moved Node.js ") + version +
                               QStringLiteral(" using NVM"));
        } else {
            SystemLog::log(QStringLiteral("Failed to move Node.js installation: could not move ") + source +
                           QStringLiteral(" to ") + destination);
        }
    }
    // Reached when there was nothing to move, when the move failed, and when the moved binary does
    // not run.
    SystemLog::log(QStringLiteral("NVM completed but Node.js binary not found or not working at: ") + node);
    return fail(error(4, QStringLiteral("Node.js installation verification failed"),
                      QStringLiteral("NVM completed but Node.js binary is not working")));
}

} // namespace velmora::runtimes
