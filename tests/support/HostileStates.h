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
#include <sys/stat.h>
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

/** Makes the folder and the folders above it that are missing, with the system's calls: a name
    may be any bytes. */
inline bool makeFolders (const std::string& path)
{
    for (auto slash = path.find ('/', 1);; slash = path.find ('/', slash + 1))
    {
        const auto folder = path.substr (0, slash);
        struct stat status;
        if (::stat (folder.c_str(), &status) != 0 && ::mkdir (folder.c_str(), 0755) != 0)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

inline bool writeFile (const std::string& path, const std::string& contents)
{
    auto* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const auto written = std::fwrite (contents.data(), 1, contents.size(), file) == contents.size();
    return std::fclose (file) == 0 && written;
}

/** A product's user preset folder below a data folder. */
inline std::string userPresetFolder (const std::string& dataFolder, const std::string& productName)
{
    return dataFolder + "/Tesk Audio/" + productName + "/User Presets";
}

/** Preset folders and files whose names are not UTF-8 (the bytes FF FE at the start, an overlong
    '<' in the middle, a lone continuation byte at the end), as archives unpacked in another
    encoding leave them, planted in the product's user preset folder below $XDG_DATA_HOME, each
    folder holding a preset: every instance a check makes then scans them. The paths of the
    presets planted, which must still be there when the check ends; empty when nothing could be
    planted. */
inline std::vector<std::string> plantNamesThatAreNotUtf8 (const std::string& productName)
{
    const char* data = std::getenv ("XDG_DATA_HOME");
    if (data == nullptr || data[0] != '/')
        return {};

    const auto folder = userPresetFolder (data, productName);
    std::vector<std::string> planted;

    for (const std::string name : {"\xff\xfe-folder",
                                   "mid\xc0\xbc"
                                   "dle",
                                   "end\x80"})
    {
        if (!makeFolders (folder + "/" + name) || !writeFile (folder + "/" + name + "/in.Dulppr", "<Dulp/>") ||
            !writeFile (folder + "/" + name + ".Dulppr", "<Dulp/>"))
            return {};
        planted.push_back (folder + "/" + name + "/in.Dulppr");
        planted.push_back (folder + "/" + name + ".Dulppr");
    }

    return planted;
}

/** Points $HOME at a folder named in Latin-1 ("jos\xe9") inside it, with a preset where the
    product's user folder would be below it, and unsets the XDG folders, so that the plug-ins
    find their folders below that home; the path of that preset, which must still be there when
    the check ends, or empty when the home could not be moved. */
inline std::string moveHomeToLatin1 (const std::string& productName)
{
    const char* home = std::getenv ("HOME");
    if (home == nullptr || home[0] != '/')
        return {};

    const auto latin1 = std::string (home) + "/jos\xe9";
    const auto folder = userPresetFolder (latin1 + "/.local/share", productName);
    const auto preset = folder + "/Mine.Dulppr";
    if (!makeFolders (folder) || !writeFile (preset, "<Dulp/>"))
        return {};

    ::setenv ("HOME", latin1.c_str(), 1);
    ::unsetenv ("XDG_DATA_HOME");
    ::unsetenv ("XDG_CONFIG_HOME");
    return preset;
}

inline bool exists (const std::string& path)
{
    struct stat status;
    return ::stat (path.c_str(), &status) == 0;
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
