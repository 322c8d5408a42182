// Reads a product's LV2 description through lilv, as a host does, and compares it with the
// product's parameter table: plug-in URI and name, the maker, the presets' labels, and every
// parameter's label, range, default and, for the parameters hosts list by name, the scale points
// in order; and its audio inputs as a host that takes a sidechain counts them. The bundle's folder
// must be in LV2_PATH.
// Usage: korvo_lv2_description_check <table> <plugin URI> <name> <plugin class URI> <maker email> <maker homepage>
//        <sidechain inputs>

#include "plugin/ParameterTable.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
int failures = 0;

void fail (const std::string& what)
{
    std::fprintf (stderr, "LV2 description check failed: %s\n", what.c_str());
    ++failures;
}

struct Node
{
    LilvNode* node;
    Node (LilvWorld* w, const std::string& uri) : node (lilv_new_uri (w, uri.c_str())) {}
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
};

constexpr const char* rdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr const char* rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

/** Numbers are written with a handful of digits; compare within a part in a million of the range. */
bool near (double a, double b, double span)
{
    return std::abs (a - b) <= 1.0e-6 * std::max (1.0, std::abs (span)) + 1.0e-6 * std::abs (b);
}

std::string text (const LilvNode* n)
{
    return n != nullptr && lilv_node_is_string (n) ? lilv_node_as_string (n) : std::string ("(none)");
}

void checkParameter (LilvWorld* world, const std::string& pluginUri, const parameter_table::Row& row)
{
    const auto where = "parameter " + std::to_string (row.index) + " (" + row.id + ")";
    const Node subject (world, pluginUri + ":" + row.id);
    const Node label (world, std::string (rdfs) + "label");
    const Node minimum (world, LV2_CORE__minimum), maximum (world, LV2_CORE__maximum), def (world, LV2_CORE__default);
    const Node scalePoint (world, LV2_CORE__scalePoint), value (world, std::string (rdf) + "value");

    const Node foundLabel (lilv_world_get (world, subject.node, label.node, nullptr));
    if (foundLabel.node == nullptr)
        return fail (where + ": not described");
    if (text (foundLabel.node) != row.name)
        fail (where + ": label '" + text (foundLabel.node) + "', expected '" + row.name + "'");

    const auto span = row.maximum - row.minimum;
    const std::pair<const Node*, double> numbers[] = {
        {&minimum, row.minimum}, {&maximum, row.maximum}, {&def, row.defaultPlain}};
    for (auto& [predicate, expected] : numbers)
    {
        const Node found (lilv_world_get (world, subject.node, predicate->node, nullptr));
        if (found.node == nullptr || !(lilv_node_is_float (found.node) || lilv_node_is_int (found.node)))
            fail (where + ": " + lilv_node_as_uri (predicate->node) + " missing");
        else if (!near (lilv_node_as_float (found.node), expected, span))
            fail (where + ": " + lilv_node_as_uri (predicate->node) + " is " +
                  std::to_string (lilv_node_as_float (found.node)) + ", expected " + std::to_string (expected));
    }

    // Scale points come unordered from RDF; a host shows them by value.
    std::vector<std::pair<double, std::string>> points;
    auto* nodes = lilv_world_find_nodes (world, subject.node, scalePoint.node, nullptr);
    LILV_FOREACH (nodes, i, nodes)
    {
        const auto* point = lilv_nodes_get (nodes, i);
        const Node v (lilv_world_get (world, point, value.node, nullptr));
        const Node l (lilv_world_get (world, point, label.node, nullptr));
        points.emplace_back (v.node != nullptr ? lilv_node_as_float (v.node) : std::nan (""), text (l.node));
    }
    lilv_nodes_free (nodes);
    std::sort (points.begin(), points.end());

    if (points.size() != row.stepLabels.size())
        return fail (where + ": " + std::to_string (points.size()) + " scale points, expected " +
                     std::to_string (row.stepLabels.size()));

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& [v, l] = points[i];
        if (!(v >= row.minimum - 1.0e-6 && v <= row.maximum + 1.0e-6))
            fail (where + ": scale point '" + l + "' at " + std::to_string (v) + " is outside the range");
        if (!near (v, row.stepValues[i], span))
            fail (where + ": scale point " + std::to_string (i) + " at " + std::to_string (v) + ", expected " +
                  std::to_string (row.stepValues[i]));
        if (l != row.stepLabels[i])
            fail (where + ": scale point " + std::to_string (i) + " labelled '" + l + "', expected '" +
                  row.stepLabels[i] + "'");
    }
}

/** Two main inputs in the main input group; the sidechain's ports marked lv2:isSideChain and
    connection-optional, in the group that is the main input's sidechain, and named after their bus
    as the VST3 build names it. A host that misses the mark counts every input as a main one and
    has nothing to feed a key to. */
void checkAudioInputs (LilvWorld* world, const LilvPlugin* plugin, int expectedSidechainInputs)
{
    const Node audio (world, LV2_CORE__AudioPort), input (world, LV2_CORE__InputPort);
    const Node sideChain (world, LV2_CORE_PREFIX "isSideChain"), optional (world, LV2_CORE__connectionOptional);
    const Node group (world, LV2_PORT_GROUPS__group), sideChainOf (world, LV2_PORT_GROUPS__sideChainOf);
    const Node mainInput (world, LV2_PORT_GROUPS__mainInput);
    const Node mainGroup (lilv_world_get (world, lilv_plugin_get_uri (plugin), mainInput.node, nullptr));
    const auto sameNode = [] (const LilvNode* a, const LilvNode* b)
    { return a != nullptr && b != nullptr && lilv_node_equals (a, b); };

    int mains = 0, sidechains = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (!lilv_port_is_a (plugin, port, audio.node) || !lilv_port_is_a (plugin, port, input.node))
            continue;
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        const Node portGroup (lilv_port_get (plugin, port, group.node));
        if (!lilv_port_has_property (plugin, port, sideChain.node))
        {
            ++mains;
            if (!sameNode (portGroup.node, mainGroup.node))
                fail ("main input " + symbol + " is not in the main input group");
            continue;
        }
        const char* const sidechainNames[] = {"Sidechain L", "Sidechain R"};
        const Node portName (lilv_port_get_name (plugin, port));
        if (sidechains < 2 && text (portName.node) != sidechainNames[sidechains])
            fail ("sidechain input " + symbol + " is named '" + text (portName.node) + "', expected '" +
                  sidechainNames[sidechains] + "'");
        ++sidechains;
        if (!lilv_port_has_property (plugin, port, optional.node))
            fail ("sidechain input " + symbol + " is not connection-optional");
        const Node of (portGroup.node != nullptr ? lilv_world_get (world, portGroup.node, sideChainOf.node, nullptr)
                                                 : nullptr);
        if (!sameNode (of.node, mainGroup.node))
            fail ("sidechain input " + symbol + " is not in the main input's sidechain group");
    }
    if (mains != 2)
        fail (std::to_string (mains) + " main audio inputs, expected 2");
    if (sidechains != expectedSidechainInputs)
        fail (std::to_string (sidechains) + " sidechain inputs, expected " + std::to_string (expectedSidechainInputs));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 8)
    {
        fail ("usage: korvo_lv2_description_check <table> <plugin URI> <name> <plugin class URI> <maker email> <maker "
              "homepage> <sidechain inputs>");
        return 1;
    }

    std::vector<parameter_table::Row> rows;
    if (!parameter_table::read (argv[1], rows))
    {
        fail (std::string ("cannot read the parameter table ") + argv[1]);
        return 1;
    }
    const std::string pluginUri = argv[2];

    auto* world = lilv_world_new();
    lilv_world_load_all (world);

    {
        const Node uri (world, pluginUri);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.node);
        if (plugin == nullptr)
        {
            fail ("the plug-in " + pluginUri + " is not found in LV2_PATH");
            lilv_world_free (world);
            return 1;
        }

        if (!lilv_plugin_verify (plugin))
            fail ("lilv does not accept the plug-in's description");

        const Node name (lilv_plugin_get_name (plugin));
        if (text (name.node) != argv[3])
            fail ("name '" + text (name.node) + "', expected '" + argv[3] + "'");

        // Hosts file the plug-in under the class its product declares.
        const auto* pluginClass = lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin));
        if (std::string (lilv_node_as_uri (pluginClass)) != argv[4])
            fail (std::string ("class ") + lilv_node_as_uri (pluginClass) + ", expected " + argv[4]);

        // Without these hosts show a path into the bundle as the maker's address.
        const Node email (lilv_plugin_get_author_email (plugin)), homepage (lilv_plugin_get_author_homepage (plugin));
        if (email.node == nullptr || std::string (lilv_node_as_uri (email.node)) != "mailto:" + std::string (argv[5]))
            fail ("maker email is not mailto:" + std::string (argv[5]));
        if (homepage.node == nullptr || std::string (lilv_node_as_uri (homepage.node)) != argv[6])
            fail (std::string ("maker homepage is not ") + argv[6]);

        const Node presetClass (world, LV2_PRESETS__Preset), label (world, std::string (rdfs) + "label");
        auto* presets = lilv_plugin_get_related (plugin, presetClass.node);
        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (world, preset);
            const Node presetLabel (lilv_world_get (world, preset, label.node, nullptr));
            if (text (presetLabel.node).empty() || presetLabel.node == nullptr)
                fail (std::string ("preset ") + lilv_node_as_uri (preset) + " has no label");
        }
        lilv_nodes_free (presets);

        // Every parameter the plug-in lets a host write is one of the table's, and the reverse.
        const Node writable (world, "http://lv2plug.in/ns/ext/patch#writable");
        auto* described = lilv_plugin_get_value (plugin, writable.node);
        if (lilv_nodes_size (described) != rows.size())
            fail ("the description lists " + std::to_string (lilv_nodes_size (described)) +
                  " parameters, the processor " + std::to_string (rows.size()));
        lilv_nodes_free (described);

        for (const auto& row : rows)
            checkParameter (world, pluginUri, row);

        checkAudioInputs (world, plugin, std::atoi (argv[7]));
    }

    lilv_world_free (world);
    if (failures == 0)
        std::printf ("LV2 description check passed: %zu parameters\n", rows.size());
    return failures == 0 ? 0 : 1;
}
