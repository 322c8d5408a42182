#pragma once

// The parameter table of a product as its processor declares it, written by the product's
// describe program and read by the host checks, which do not link the product.
// One line per parameter, fields separated by tabs; tabs, newlines and backslashes in texts are
// escaped as \t, \n and \\.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace parameter_table
{
struct Row
{
    int index = 0;
    std::string id, name;
    int numSteps = 0;
    bool isDiscrete = false, isBoolean = false;
    double minimum = 0, maximum = 1, defaultPlain = 0, defaultNormalised = 0;
    std::string defaultText;
    /** The plain value and text at each probe value; `stepLabels` the text at each of a discrete parameter's steps
        and `stepValues` the plain value there. */
    std::vector<double> probes, probePlains;
    std::vector<std::string> probeTexts;
    std::vector<std::string> stepLabels;
    std::vector<double> stepValues;
};

/** Normalised values at which texts are compared. */
inline const std::vector<double>& probeValues()
{
    static const std::vector<double> values{0.0, 0.25, 0.5, 0.75, 1.0};
    return values;
}

inline std::string escape (const std::string& s)
{
    std::string r;
    for (char c : s)
    {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\t')
            r += "\\t";
        else if (c == '\n')
            r += "\\n";
        else
            r += c;
    }
    return r;
}

inline std::string unescape (const std::string& s)
{
    std::string r;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '\\' && i + 1 < s.size())
        {
            const char n = s[++i];
            r += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        }
        else
            r += s[i];
    }
    return r;
}

inline std::string number (double v)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.17g", v);
    return text;
}

/** Lists are written as count, then the items. */
inline std::string write (const std::vector<Row>& rows)
{
    std::ostringstream os;
    for (const auto& r : rows)
    {
        os << r.index << '\t' << escape (r.id) << '\t' << escape (r.name) << '\t' << r.numSteps << '\t' << r.isDiscrete
           << '\t' << r.isBoolean << '\t' << number (r.minimum) << '\t' << number (r.maximum) << '\t'
           << number (r.defaultPlain) << '\t' << number (r.defaultNormalised) << '\t' << escape (r.defaultText) << '\t'
           << r.probes.size();
        for (size_t i = 0; i < r.probes.size(); ++i)
            os << '\t' << number (r.probes[i]) << '\t' << number (r.probePlains[i]) << '\t' << escape (r.probeTexts[i]);
        os << '\t' << r.stepLabels.size();
        for (size_t i = 0; i < r.stepLabels.size(); ++i)
            os << '\t' << escape (r.stepLabels[i]) << '\t' << number (r.stepValues[i]);
        os << '\n';
    }
    return os.str();
}

inline bool read (const std::string& path, std::vector<Row>& rows)
{
    std::ifstream in (path);
    if (!in)
        return false;

    std::string line;
    while (std::getline (in, line))
    {
        std::vector<std::string> f;
        std::string field;
        std::istringstream ls (line);
        while (std::getline (ls, field, '\t'))
            f.push_back (unescape (field));

        size_t k = 0;
        auto next = [&]() -> const std::string&
        {
            static const std::string empty;
            return k < f.size() ? f[k++] : empty;
        };
        Row r;
        r.index = std::stoi (next());
        r.id = next();
        r.name = next();
        r.numSteps = std::stoi (next());
        r.isDiscrete = next() == "1";
        r.isBoolean = next() == "1";
        r.minimum = std::stod (next());
        r.maximum = std::stod (next());
        r.defaultPlain = std::stod (next());
        r.defaultNormalised = std::stod (next());
        r.defaultText = next();
        const auto numProbes = std::stoul (next());
        for (size_t i = 0; i < numProbes; ++i)
        {
            r.probes.push_back (std::stod (next()));
            r.probePlains.push_back (std::stod (next()));
            r.probeTexts.push_back (next());
        }
        const auto numSteps = std::stoul (next());
        for (size_t i = 0; i < numSteps; ++i)
        {
            r.stepLabels.push_back (next());
            r.stepValues.push_back (std::stod (next()));
        }
        rows.push_back (r);
    }
    return !rows.empty();
}
} // namespace parameter_table
