#pragma once

// Processor states a host may hand a plug-in, made from a real one: its root given an attribute
// whose bytes are not UTF-8 (which JUCE's decoder reads as quotes, '<', '>' or '&'), or one
// parameter given a value beyond its range. Shared by the in-process tests and the hosts that load
// the built bundles.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostile_states
{
/** The processor's chunk as JUCE lays it out: "VC2!", the text's length with its zero byte
    (little-endian), the text and the zero byte. */
inline std::string chunkOf (const std::string& text)
{
    const auto length = static_cast<uint32_t> (text.size() + 1);
    std::string chunk = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        chunk += static_cast<char> ((length >> shift) & 0xff);
    return chunk + text + '\0';
}

/** The text of a processor's chunk, up to its zero byte; empty when it is not one. */
inline std::string textOf (const std::string& chunk)
{
    if (chunk.size() < 9 || chunk.compare (0, 4, "VC2!") != 0)
        return {};
    const auto text = chunk.substr (8);
    return text.substr (0, text.find ('\0'));
}

/** The text with `attribute` (" name=...") after its root's tag name. */
inline std::string withRootAttribute (const std::string& text, const std::string& attribute)
{
    auto root = text.find ('<');
    while (root != std::string::npos && (text[root + 1] == '?' || text[root + 1] == '!'))
        root = text.find ('<', root + 1);
    if (root == std::string::npos)
        return {};
    const auto nameEnd = text.find_first_of (" />", root + 1);
    return nameEnd == std::string::npos ? std::string() : text.substr (0, nameEnd) + attribute + text.substr (nameEnd);
}

/** The text with the value of the PARAM of `id` replaced; empty when it has no such PARAM. */
inline std::string withParameterValue (const std::string& text, const std::string& id, const std::string& value)
{
    const auto param = text.find ("<PARAM id=\"" + id + "\" value=\"");
    if (param == std::string::npos)
        return {};
    const auto start = text.find ("value=\"", param) + 7;
    return text.substr (0, start) + value + text.substr (text.find ('"', start));
}

/** The value the text's PARAM of `id` holds, as written. */
inline std::string parameterValueIn (const std::string& text, const std::string& id)
{
    const auto param = text.find ("<PARAM id=\"" + id + "\" value=\"");
    if (param == std::string::npos)
        return {};
    const auto start = text.find ("value=\"", param) + 7;
    return text.substr (start, text.find ('"', start) - start);
}

/** The text's PARAM elements, in order, as written. */
inline std::vector<std::string> parameterElementsIn (const std::string& text)
{
    std::vector<std::string> elements;
    for (auto start = text.find ("<PARAM "); start != std::string::npos; start = text.find ("<PARAM ", start + 1))
        elements.push_back (text.substr (start, text.find ('>', start) + 1 - start));
    return elements;
}

inline std::string times (const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

struct Shape
{
    const char* what;
    std::string attribute;
    /** The attribute is beyond what a state keeps, so the plug-in saves the real state again. */
    bool dropped;
};

/** 0xA2 reads as '"', 0xA3 '#', 0xA6 '&', 0xBC '<', 0xBE '>', 0xA0 ' ', 0xBD '=' to JUCE's decoder,
    and so do their overlong forms (0xC0 0xA2 for '"'). */
inline std::vector<Shape> shapes()
{
    constexpr int deep = 100000;
    constexpr int manyAttributes = 40000;
    const std::string quote = "\xa2", space = "\xa0", equals = "\xbd";
    auto attributes = " a=\"x" + quote;
    for (int i = 0; i < manyAttributes; ++i)
        attributes += space + "b" + std::to_string (i) + equals + quote + "1" + quote;
    attributes += space + "z" + equals + quote + "\"";

    return {
        {"an attribute ending in bytes read as '#&', an entity looked for without end", " a=\"zz\xa3\xa6\"", false},
        {"an attribute ending in overlong bytes read as '&'", " a=\"zz#\xe0\x80\xa6\"", false},
        {"an attribute holding bytes read as 100,000 nested elements",
         " a=\"x\xa2\xbe" + times ("\xbcn\xbe", deep) + "\"", true},
        {"an attribute holding overlong bytes read as 100,000 nested elements",
         " a=\"x\xc0\xa2\xc0\xbe" + times ("\xc0\xbcn\xc0\xbe", deep) + "\"", true},
        {"an attribute holding bytes read as 40,000 attributes of distinct names", attributes, true},
    };
}

struct OutOfRange
{
    const char* id;
    const char* value;
};

/** Values beyond their parameter's range, each for a parameter some products have. */
inline std::vector<OutOfRange> outOfRangeValues()
{
    return {{"paramMidAmount", "1e30"}, {"input_gain", "-5"}, {"output_gain", "1e30"}, {"paramToneHPF", "0"}};
}

/** Ends the program with a failure if the work it guards has not finished by the time allowed,
    far beyond what it costs: a restore that hangs must end its test, not stall it. */
class Watchdog
{
public:
    explicit Watchdog (std::string whatIsGuarded)
        : what (std::move (whatIsGuarded)),
          thread (
              [this]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  if (!finished.wait_for (lock, std::chrono::minutes (2), [this] { return done; }))
                  {
                      std::fprintf (stderr, "hung: %s\n", what.c_str());
                      std::_Exit (1);
                  }
              })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        thread.join();
    }

private:
    std::string what;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};
} // namespace hostile_states
