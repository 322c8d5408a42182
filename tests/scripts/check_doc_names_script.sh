#!/usr/bin/env bash
# Runs check_doc_names.py on a scratch tree: a `Class::member` whose member another class declares
# fails and is named, however the two names share a file; a member the class declares passes.
#   check_doc_names_script.sh <python> <source dir>
set -u
python=$1
check="$(cd "$2" && pwd)/tests/scripts/check_doc_names.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/dsp" "$scratch/framework" "$scratch/editor" "$scratch/docs" "$scratch/juce/juce_core/network"
echo 'cmake_minimum_required(VERSION 3.22)' > "$scratch/CMakeLists.txt"
cat > "$scratch/dsp/Processor.h" << 'EOF'
namespace kwfx
{
class Processor
{
public:
    static void applyPresetSettings (int first, int last);
    virtual void resetPart() {}
    enum Mode { bypassed, active };
};

// Calls documentLoadLock's owner, which this class is not.
class Graph : public Processor
{
public:
    void prepare() { owner->releaseAll(); lockName = "ignoresPreset"; }
    void resetOneAhead();
    struct Setting
    {
        int innerValue = 0;
    };
    using Processor::resetPart;

private:
    Processor* owner = nullptr;
    const char* lockName;
};
}
EOF
cat > "$scratch/dsp/IIRFilter.cpp" << 'EOF'
#include "dsp/Processor.h"
namespace kwfx
{
struct IIRFilter : Processor
{
    bool followInChain() const { return true; }
};
}
EOF
cat > "$scratch/framework/DulpAudioProcessor.h" << 'EOF'
#include "dsp/Processor.h"
#include <new>
class DulpAudioProcessor
{
    int documentLoadLock = 0;
    kwfx::Processor processor;
    void touch() { kwfx::Processor::applyPresetSettings (0, 1); }
    void allocate() { throw std::bad_alloc(); }
};
EOF
cat > "$scratch/editor/SingleEditorFrame.h" << 'EOF'
class SingleEditorFrame
{
    enum class Header { none, short_ };
    Header header = Header::none; // timerCallback runs the header's animation
};
EOF
cat > "$scratch/juce/juce_core/network/juce_URL.h" << 'EOF'
class JUCE_API  URL  final
{
public:
    bool launchInDefaultBrowser() const;
};
EOF

failures=0
# expect <status> <text the output must contain> <why> <name>: the page names only `name`.
expect() {
  local status=$1 text=$2 why=$3 output actual
  echo "\`$4\`" > "$scratch/docs/page.md"
  output=$("$python" "$check" "$scratch" --juce "$scratch/juce" docs/page.md 2>&1)
  actual=$?
  if [[ $actual -ne $status || "$output" != *"$text"* ]]; then
    echo "FAIL: $why (status $actual, expected $status; wanted \"$text\")"
    echo "$output"
    failures=$((failures + 1))
  fi
}
wrong() {
  expect 1 "\`$2\`: $3" "$1" "$2"
}
right() {
  expect 0 "0 missing" "$1" "$2"
}

wrong "a base's member named through a derived class fails" "Graph::applyPresetSettings" \
  "Graph declares no applyPresetSettings"
wrong "a member of another class named in the same file fails" "Processor::documentLoadLock" \
  "Processor declares no documentLoadLock"
wrong "a derived class's member named through its base fails" "Processor::followInChain" \
  "Processor declares no followInChain"
wrong "a name only called in an inline member function fails" "Graph::releaseAll" "Graph declares no releaseAll"
wrong "a name in a string of the class fails" "Graph::ignoresPreset" "Graph declares no ignoresPreset"
wrong "a name in a comment of the class fails" "SingleEditorFrame::timerCallback" \
  "SingleEditorFrame declares no timerCallback"
wrong "a nested struct's member named through the outer class fails" "Graph::innerValue" \
  "Graph declares no innerValue"
wrong "a JUCE class is looked up in its header" "URL::isAChildOf" "URL declares no isAChildOf"
wrong "a member that no class declares fails" "Graph::vanished" "Graph declares no vanished"

right "a static member function passes" "Processor::applyPresetSettings"
right "a member in a namespace-qualified name passes" "kwfx::Processor::applyPresetSettings"
right "a data member passes" "DulpAudioProcessor::documentLoadLock"
right "a member of a class defined in a source file passes" "IIRFilter::followInChain"
right "a nested type passes" "SingleEditorFrame::Header"
right "a scoped enum's value passes" "Header::none"
right "a plain enum's value passes through its class" "Processor::bypassed"
right "a nested struct's member passes" "Setting::innerValue"
right "a base's member the derived class brings in with using passes" "Graph::resetPart"
right "a JUCE class's member passes" "URL::launchInDefaultBrowser"
right "a class in a namespace passes" "kwfx::Graph"
right "a name of a namespace from outside passes where a file names both" "std::bad_alloc"

if ((failures)); then
  exit 1
fi
echo "the name check finds what it must"
