/*
 * Holds the bash scripts that ShellManager installs and returns them as bytes. For each runtime a
 * rehash script fills the shims folder with links that all lead to one exec script, and the exec
 * script takes the command to run from the name it was called by: called as ~/.velmora/shims/irb,
 * it looks for irb. Both scripts read the active-environment file, so a shim follows a change of
 * environment without being rewritten. The two exec scripts come from one template filled in by
 * execScript(), while the rehash scripts are stored whole. earlierScriptText() turns a current
 * text back into its earlier wording for comparison with a file on disk.
 */
#include "process/ShellScripts.h"

// The generated scripts, byte for byte. Lines end in LF and the last line has no line break.
// Some lines hold only spaces: keep them.

namespace velmora::shell {

namespace {

// The command executor behind every shim: finds the command in the active environment, then in
// the system's folders, and runs it with the environment's variables. One template for Ruby
// (velmora-exec) and Node.js (quenlow-exec); the @NAME@ fields differ.
const char* const kExecTemplate = R"sh(#!/bin/bash
# Velmora.app @TITLE@Universal Command Executor
# This script dynamically executes @LANGUAGE@ commands from the active environment

COMMAND_NAME="${0##*/}"
@ENV_FILE@="$HOME/.velmora/@CONFIG_DIR@/active-environment"

# Function to find @TITLE@command in various locations
@FIND@() {
    local cmd="$1"
    local search_paths=()
    
    # If we have an active Velmora.app @TITLE@environment, check there first
    if [ -f "$@ENV_FILE@" ]; then
        source "$@ENV_FILE@"
        
@SEARCH_PATHS@
    fi
    
    # Add system paths
    search_paths+=("/usr/bin" "/usr/local/bin" "/opt/homebrew/bin")
    
    # Search for the command
    for path in "${search_paths[@]}"; do
        if [ -f "$path/$cmd" ] && [ -x "$path/$cmd" ]; then
            echo "$path/$cmd"
            return 0
        fi
    done
    
    return 1
}

# Find and execute the command
if COMMAND_PATH=$(@FIND@ "$COMMAND_NAME"); then
    # Set up environment variables if we have an active environment
    if [ -f "$@ENV_FILE@" ]; then
        source "$@ENV_FILE@"
@EXPORTS@
    fi
    
    exec "$COMMAND_PATH" "$@"
else
    echo "Velmora.app: $COMMAND_NAME not found in active @TITLE@environment or system PATH" >&2
    exit 127
fi)sh";

// The Ruby environment's folders to search, and its variables.
const char* const kRubySearchPaths = R"sh(        if [ -n "$RUBY_BIN_PATH" ]; then
            search_paths+=("$RUBY_BIN_PATH")
        fi
        
        if [ -n "$GEM_PATH" ]; then
            search_paths+=("$GEM_PATH/bin")
        fi)sh";
// Sourcing the active-environment file may set plain shell variables only; the exports hand them
// on to the command that replaces the script. PATH is left as it is here, unlike for Node.js.
const char* const kRubyExports = R"sh(        export RUBY_APP_ENVIRONMENT
        export RUBY_APP_VERSION
        export RUBY_ROOT
        export GEM_HOME
        export GEM_PATH)sh";

// The Node.js environment's folders to search, and its variables and PATH.
const char* const kNodeSearchPaths = R"sh(        if [ -n "$NODE_BIN_PATH" ]; then
            search_paths+=("$NODE_BIN_PATH")
        fi
        
        # FIXED: Check NPM_GLOBAL_BIN_PATH first, then fallback to NPM_GLOBAL_PATH/bin
        if [ -n "$NPM_GLOBAL_BIN_PATH" ]; then
            search_paths+=("$NPM_GLOBAL_BIN_PATH")
        elif [ -n "$NPM_GLOBAL_PATH" ]; then
            search_paths+=("$NPM_GLOBAL_PATH/bin")
        fi
        
        if [ -n "$PACKAGE_MANAGER_BIN_PATH" ]; then
            search_paths+=("${PACKAGE_MANAGER_BIN_PATH%/*}")
        fi)sh";
// The command itself has already been found by its full path, so the new PATH serves the programs
// it starts, such as a script that asks env for node. With NODE_BIN_PATH=/n/bin and
// NPM_GLOBAL_BIN_PATH=/g/bin, PATH begins with /n/bin:/g/bin, so these come before the shims.
// Without NPM_GLOBAL_BIN_PATH, the bin folder under NPM_GLOBAL_PATH takes the second place.
const char* const kNodeExports = R"sh(        export NODE_APP_ENVIRONMENT
        export NODE_APP_VERSION
        export NODE_ROOT
        export NODE_BIN_PATH
        export NPM_GLOBAL_PATH
        export NPM_GLOBAL_BIN_PATH
        export PACKAGE_MANAGER
        
        # Add Node.js paths to PATH for this execution
        if [ -n "$NPM_GLOBAL_BIN_PATH" ]; then
            export PATH="$NODE_BIN_PATH:$NPM_GLOBAL_BIN_PATH:$PATH"
        else
            export PATH="$NODE_BIN_PATH:$NPM_GLOBAL_PATH/bin:$PATH"
        fi)sh";

// Each field replaces one @NAME@ marker of the template. The values are given by position, and all
// are C strings, so two swapped fields would still compile and only spoil the script.
struct ExecFields {
    // Brings its own trailing space, since the template puts none after the marker: "active
    // @TITLE@environment" becomes "active Node.js environment" or "active environment".
    const char* title;     // "" or "Node.js "
    const char* language;  // "Ruby" or "Node.js"
    // Written without a dollar sign: the template uses the same marker to assign the variable and,
    // with a "$" before it, to read it.
    const char* envFile;   // the variable naming the active-environment file
    // Must lead to the folder where ShellManager writes the file: "node/config" gives
    // $HOME/.velmora/node/config/active-environment.
    const char* configDir; // its folder under ~/.velmora
    // Fills both the definition of the function and the call to it, so it must be a valid bash
    // function name.
    const char* find;      // the search function's name
    // Runs inside the search function after the environment file is sourced. The first folder
    // holding an executable file of that name wins, so the order of these lines is the order of
    // preference, and all of them come before the system folders.
    const char* searchPaths;
    // Runs after the command is found. The search function is called in $( ), a subshell whose
    // variables are lost when it ends, which is why the template sources the environment file a
    // second time before these lines.
    const char* exports;
};

// Fills the template for one runtime. The finished script searches a list of folders rather than
// PATH, where it would meet its own shim and start itself again.
QByteArray execScript(const ExecFields& f) {
    QByteArray script(kExecTemplate);
    // Each call replaces every occurrence and works on the result of the one before, so a value
    // must not contain a marker that is handled later. A marker added to the template needs its
    // own call here, or it ends up in the script as it stands. The "$@" of the exec line is bash's
    // argument list and matches no marker.
    script.replace("@TITLE@", f.title)
        .replace("@LANGUAGE@", f.language)
        .replace("@ENV_FILE@", f.envFile)
        .replace("@CONFIG_DIR@", f.configDir)
        .replace("@FIND@", f.find)
        .replace("@SEARCH_PATHS@", f.searchPaths)
        .replace("@EXPORTS@", f.exports);
    return script;
}

// velmora-rehash
const char* const kRubyRehash = R"sh(#!/bin/bash
# Velmora.app Rehash - Regenerate shims based on active environment

SHIMS_DIR="$HOME/.velmora/shims"
ACTIVE_ENV_FILE="$HOME/.velmora/config/active-environment"
VELMORA_EXEC="$HOME/.velmora/bin/velmora-exec"

# Clear existing shims
/bin/rm -f "$SHIMS_DIR"/*

# Core Ruby commands that should always be available
CORE_COMMANDS=("ruby" "gem" "irb")

# Create shims for core commands
for cmd in "${CORE_COMMANDS[@]}"; do
    /bin/ln -sf "$VELMORA_EXEC" "$SHIMS_DIR/$cmd"
done

# If we have an active environment, scan for additional commands
if [ -f "$ACTIVE_ENV_FILE" ]; then
    source "$ACTIVE_ENV_FILE"
    
    # Scan Ruby bin directory
    if [ -n "$RUBY_BIN_PATH" ] && [ -d "$RUBY_BIN_PATH" ]; then
        for cmd_path in "$RUBY_BIN_PATH"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name="${cmd_path##*/}"
                # Skip if it's already a core command
                if [[ ! " ${CORE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    /bin/ln -sf "$VELMORA_EXEC" "$SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    fi
    
    # Scan gem bin directories
    if [ -n "$GEM_PATH" ] && [ -d "$GEM_PATH/bin" ]; then
        for cmd_path in "$GEM_PATH/bin"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name="${cmd_path##*/}"
                # Skip if it's already a core command
                if [[ ! " ${CORE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    /bin/ln -sf "$VELMORA_EXEC" "$SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    fi
fi)sh";

// quenlow-rehash
const char* const kNodeRehash = R"sh(#!/bin/bash
# Velmora.app Node.js Rehash - Regenerate shims based on active environment

NODE_SHIMS_DIR="$HOME/.velmora/node/shims"
ACTIVE_NODE_ENV_FILE="$HOME/.velmora/node/config/active-environment"
QUENLOW_EXEC="$HOME/.velmora/node/bin/quenlow-exec"

# Clear existing Node.js shims
/bin/rm -f "$NODE_SHIMS_DIR"/*

# Core Node.js commands that should always be available
CORE_NODE_COMMANDS=("node" "npm" "npx")

# Create shims for core Node.js commands
for cmd in "${CORE_NODE_COMMANDS[@]}"; do
    /bin/ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$cmd"
done

# If we have an active Node.js environment, scan for additional commands
if [ -f "$ACTIVE_NODE_ENV_FILE" ]; then
    source "$ACTIVE_NODE_ENV_FILE"
    
    # Scan Node.js bin directory
    if [ -n "$NODE_BIN_PATH" ] && [ -d "$NODE_BIN_PATH" ]; then
        for cmd_path in "$NODE_BIN_PATH"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name="${cmd_path##*/}"
                # Skip if it's already a core command
                if [[ ! " ${CORE_NODE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    /bin/ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    fi
    
    # Scan npm global bin directories
    if [ -n "$NPM_GLOBAL_BIN_PATH" ] && [ -d "$NPM_GLOBAL_BIN_PATH" ]; then
        for cmd_path in "$NPM_GLOBAL_BIN_PATH"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name="${cmd_path##*/}"
                # Skip if it's already a core command
                if [[ ! " ${CORE_NODE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    /bin/ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    elif [ -n "$NPM_GLOBAL_PATH" ] && [ -d "$NPM_GLOBAL_PATH/bin" ]; then
        for cmd_path in "$NPM_GLOBAL_PATH/bin"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name="${cmd_path##*/}"
                # Skip if it's already a core command
                if [[ ! " ${CORE_NODE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    /bin/ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    fi
    
    # Add package manager specific commands
    if [ -n "$PACKAGE_MANAGER" ] && [ "$PACKAGE_MANAGER" != "npm" ]; then
        /bin/ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$PACKAGE_MANAGER"
    fi
fi)sh";

} // namespace

// The empty title leaves single spaces in the texts, and "config" makes the script read
// $HOME/.velmora/config/active-environment, the same file that velmora-rehash reads.
QByteArray rubyExecScript() {
    return execScript({"", "Ruby", "ACTIVE_ENV_FILE", "config", "find_command", kRubySearchPaths, kRubyExports});
}
// A run removes the existing shims first, so commands that have left the environment lose theirs.
// ruby, gem and irb get a shim even without an active environment, and are then looked for in the
// system folders.
QByteArray rubyRehashScript() {
    return QByteArray(kRubyRehash);
}
// Uses a variable and a function name of its own, and the file under node/config, so the active
// Node.js environment is independent of the Ruby one.
QByteArray nodeExecScript() {
    return execScript({"Node.js ", "Node.js", "ACTIVE_NODE_ENV_FILE", "node/config", "find_node_command",
                       kNodeSearchPaths, kNodeExports});
}
// Besides node, npm, npx and the commands found in the environment's folders, a package manager
// other than npm gets a shim by name. For "yarn" with PACKAGE_MANAGER_BIN_PATH=/p/bin/yarn, the
// link is shims/yarn, and the exec script finds the command because it searches /p/bin.
QByteArray nodeRehashScript() {
    return QByteArray(kNodeRehash);
}

// Works on a copy and accepts any of the four script texts; a pattern that does not occur changes
// nothing. ShellManager compares the result byte for byte with the file on disk, so any other
// change to a script above needs a matching step here, or the earlier file is no longer recognised
// and stays in place.
QByteArray earlierScriptText(const QByteArray& text) {
    QByteArray earlier = text;
    // Puts back the calls to basename and dirname and the bare rm and ln, which bash finds through
    // PATH. For example, /bin/ln -sf "$VELMORA_EXEC" becomes ln -sf "$VELMORA_EXEC". The patterns
    // must match the current texts exactly, quotes included.
    earlier.replace("COMMAND_NAME=\"${0##*/}\"", "COMMAND_NAME=$(basename \"$0\")")
        .replace("(\"${PACKAGE_MANAGER_BIN_PATH%/*}\")", "(\"$(dirname \"$PACKAGE_MANAGER_BIN_PATH\")\")")
        .replace("cmd_name=\"${cmd_path##*/}\"", "cmd_name=$(basename \"$cmd_path\")")
        .replace("/bin/rm -f", "rm -f")
        .replace("/bin/ln -sf", "ln -sf");
    return earlier;
}

} // namespace velmora::shell
