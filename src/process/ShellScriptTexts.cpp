#include "process/ShellScripts.h"

// The generated scripts, byte for byte. Lines end in LF and the last line has no line break.
// Some lines hold only spaces: keep them.

namespace velmora::shell {

namespace {

// velmora-exec
const char* const kRubyExec = R"sh(#!/bin/bash
# Velmora.app Universal Command Executor
# This script dynamically executes Ruby commands from the active environment

COMMAND_NAME=$(basename "$0")
ACTIVE_ENV_FILE="$HOME/.velmora/config/active-environment"

# Function to find command in various locations
find_command() {
    local cmd="$1"
    local search_paths=()
    
    # If we have an active Velmora.app environment, check there first
    if [ -f "$ACTIVE_ENV_FILE" ]; then
        source "$ACTIVE_ENV_FILE"
        
        if [ -n "$RUBY_BIN_PATH" ]; then
            search_paths+=("$RUBY_BIN_PATH")
        fi
        
        if [ -n "$GEM_PATH" ]; then
            search_paths+=("$GEM_PATH/bin")
        fi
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
if COMMAND_PATH=$(find_command "$COMMAND_NAME"); then
    # Set up environment variables if we have an active environment
    if [ -f "$ACTIVE_ENV_FILE" ]; then
        source "$ACTIVE_ENV_FILE"
        export RUBY_APP_ENVIRONMENT
        export RUBY_APP_VERSION
        export RUBY_ROOT
        export GEM_HOME
        export GEM_PATH
    fi
    
    exec "$COMMAND_PATH" "$@"
else
    echo "Velmora.app: $COMMAND_NAME not found in active environment or system PATH" >&2
    exit 127
fi)sh";

// velmora-rehash
const char* const kRubyRehash = R"sh(#!/bin/bash
# Velmora.app Rehash - Regenerate shims based on active environment

SHIMS_DIR="$HOME/.velmora/shims"
ACTIVE_ENV_FILE="$HOME/.velmora/config/active-environment"
VELMORA_EXEC="$HOME/.velmora/bin/velmora-exec"

# Clear existing shims
rm -f "$SHIMS_DIR"/*

# Core Ruby commands that should always be available
CORE_COMMANDS=("ruby" "gem" "irb")

# Create shims for core commands
for cmd in "${CORE_COMMANDS[@]}"; do
    ln -sf "$VELMORA_EXEC" "$SHIMS_DIR/$cmd"
done

# If we have an active environment, scan for additional commands
if [ -f "$ACTIVE_ENV_FILE" ]; then
    source "$ACTIVE_ENV_FILE"
    
    # Scan Ruby bin directory
    if [ -n "$RUBY_BIN_PATH" ] && [ -d "$RUBY_BIN_PATH" ]; then
        for cmd_path in "$RUBY_BIN_PATH"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name=$(basename "$cmd_path")
                # Skip if it's already a core command
                if [[ ! " ${CORE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    ln -sf "$VELMORA_EXEC" "$SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    fi
    
    # Scan gem bin directories
    if [ -n "$GEM_PATH" ] && [ -d "$GEM_PATH/bin" ]; then
        for cmd_path in "$GEM_PATH/bin"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name=$(basename "$cmd_path")
                # Skip if it's already a core command
                if [[ ! " ${CORE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    ln -sf "$VELMORA_EXEC" "$SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    fi
fi)sh";

// quenlow-exec
const char* const kNodeExec = R"sh(#!/bin/bash
# Velmora.app Node.js Universal Command Executor
# This script dynamically executes Node.js commands from the active environment

COMMAND_NAME=$(basename "$0")
ACTIVE_NODE_ENV_FILE="$HOME/.velmora/node/config/active-environment"

# Function to find Node.js command in various locations
find_node_command() {
    local cmd="$1"
    local search_paths=()
    
    # If we have an active Velmora.app Node.js environment, check there first
    if [ -f "$ACTIVE_NODE_ENV_FILE" ]; then
        source "$ACTIVE_NODE_ENV_FILE"
        
        if [ -n "$NODE_BIN_PATH" ]; then
            search_paths+=("$NODE_BIN_PATH")
        fi
        
        # FIXED: Check NPM_GLOBAL_BIN_PATH first, then fallback to NPM_GLOBAL_PATH/bin
        if [ -n "$NPM_GLOBAL_BIN_PATH" ]; then
            search_paths+=("$NPM_GLOBAL_BIN_PATH")
        elif [ -n "$NPM_GLOBAL_PATH" ]; then
            search_paths+=("$NPM_GLOBAL_PATH/bin")
        fi
        
        if [ -n "$PACKAGE_MANAGER_BIN_PATH" ]; then
            search_paths+=("$(dirname "$PACKAGE_MANAGER_BIN_PATH")")
        fi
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
if COMMAND_PATH=$(find_node_command "$COMMAND_NAME"); then
    # Set up environment variables if we have an active environment
    if [ -f "$ACTIVE_NODE_ENV_FILE" ]; then
        source "$ACTIVE_NODE_ENV_FILE"
        export NODE_APP_ENVIRONMENT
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
        fi
    fi
    
    exec "$COMMAND_PATH" "$@"
else
    echo "Velmora.app: $COMMAND_NAME not found in active Node.js environment or system PATH" >&2
    exit 127
fi)sh";

// quenlow-rehash
const char* const kNodeRehash = R"sh(#!/bin/bash
# Velmora.app Node.js Rehash - Regenerate shims based on active environment

NODE_SHIMS_DIR="$HOME/.velmora/node/shims"
ACTIVE_NODE_ENV_FILE="$HOME/.velmora/node/config/active-environment"
QUENLOW_EXEC="$HOME/.velmora/node/bin/quenlow-exec"

# Clear existing Node.js shims
rm -f "$NODE_SHIMS_DIR"/*

# Core Node.js commands that should always be available
CORE_NODE_COMMANDS=("node" "npm" "npx")

# Create shims for core Node.js commands
for cmd in "${CORE_NODE_COMMANDS[@]}"; do
    ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$cmd"
done

# If we have an active Node.js environment, scan for additional commands
if [ -f "$ACTIVE_NODE_ENV_FILE" ]; then
    source "$ACTIVE_NODE_ENV_FILE"
    
    # Scan Node.js bin directory
    if [ -n "$NODE_BIN_PATH" ] && [ -d "$NODE_BIN_PATH" ]; then
        for cmd_path in "$NODE_BIN_PATH"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name=$(basename "$cmd_path")
                # Skip if it's already a core command
                if [[ ! " ${CORE_NODE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    fi
    
    # Scan npm global bin directories
    if [ -n "$NPM_GLOBAL_BIN_PATH" ] && [ -d "$NPM_GLOBAL_BIN_PATH" ]; then
        for cmd_path in "$NPM_GLOBAL_BIN_PATH"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name=$(basename "$cmd_path")
                # Skip if it's already a core command
                if [[ ! " ${CORE_NODE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    elif [ -n "$NPM_GLOBAL_PATH" ] && [ -d "$NPM_GLOBAL_PATH/bin" ]; then
        for cmd_path in "$NPM_GLOBAL_PATH/bin"/*; do
            if [ -x "$cmd_path" ]; then
                cmd_name=$(basename "$cmd_path")
                # Skip if it's already a core command
                if [[ ! " ${CORE_NODE_COMMANDS[@]} " =~ " ${cmd_name} " ]]; then
                    ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$cmd_name"
                fi
            fi
        done
    fi
    
    # Add package manager specific commands
    if [ -n "$PACKAGE_MANAGER" ] && [ "$PACKAGE_MANAGER" != "npm" ]; then
        ln -sf "$QUENLOW_EXEC" "$NODE_SHIMS_DIR/$PACKAGE_MANAGER"
    fi
fi)sh";

} // namespace

QByteArray rubyExecScript() {
    return QByteArray(kRubyExec);
}
QByteArray rubyRehashScript() {
    return QByteArray(kRubyRehash);
}
QByteArray nodeExecScript() {
    return QByteArray(kNodeExec);
}
QByteArray nodeRehashScript() {
    return QByteArray(kNodeRehash);
}

} // namespace velmora::shell
