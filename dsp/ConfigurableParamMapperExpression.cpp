/*
 * Turns a mapping's text into a flat postfix program over host parameters and runs that program to
 * get a target value. compileText parses the text with juce::Expression and gathers its symbols in
 * order of first mention. Each symbol is resolved to a mappable parameter, and the text is
 * evaluated once through SourceScope so that unknown functions are reported. compile() then emits
 * Steps, and a pass over them sizes the value stack. Mapping::create wraps a compiled program with
 * its range and skew settings, and Mapping::evaluate caches the source reads in a Memory, runs
 * runProgram and passes the result through shapeValue. findFunction and callFunction serve both
 * the checking scopes and the compiled program, so a check and a run accept the same calls.
 */
#include "dsp/ConfigurableParamMapper.h"

#include "bridge/Approx.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace kwfx
{
namespace
{
constexpr double pi = 3.141592653589793;
// Marks a table row with no upper limit on its argument count.
constexpr int anyNumber = -1;

// One row of functionTable; findFunction takes the first row whose name matches and whose argument
// range holds the count, so "pi" matches with zero or one argument.
struct FunctionEntry
{
    const char* name;
    ConfigurableParamMapper::Function function;
    int minimumArguments;
    int maximumArguments;
};

// Ours first, then the ones juce::Expression's own scope knows (min, max, sin, cos, tan, abs),
// with the same argument counts, so that a flattened expression computes what the library would.
constexpr FunctionEntry functionTable[] = {
    {"pow", ConfigurableParamMapper::Function::pow, 2, 2},
    {"exp", ConfigurableParamMapper::Function::exp, 1, 1},
    {"log", ConfigurableParamMapper::Function::log, 1, 1},
    {"lt", ConfigurableParamMapper::Function::lt, 2, 2},
    {"le", ConfigurableParamMapper::Function::le, 2, 2},
    {"gt", ConfigurableParamMapper::Function::gt, 2, 2},
    {"ge", ConfigurableParamMapper::Function::ge, 2, 2},
    {"eq", ConfigurableParamMapper::Function::eq, 2, 2},
    {"ne", ConfigurableParamMapper::Function::ne, 2, 2},
    {"if", ConfigurableParamMapper::Function::if_, 3, 3},
    {"and", ConfigurableParamMapper::Function::and_, 2, anyNumber},
    {"or", ConfigurableParamMapper::Function::or_, 2, anyNumber},
    {"not", ConfigurableParamMapper::Function::not_, 1, 1},
    {"pi", ConfigurableParamMapper::Function::pi, 0, 1},
    {"map", ConfigurableParamMapper::Function::map, 5, 5},
    {"min", ConfigurableParamMapper::Function::min, 1, anyNumber},
    {"max", ConfigurableParamMapper::Function::max, 1, anyNumber},
    {"sin", ConfigurableParamMapper::Function::sin, 1, 1},
    {"cos", ConfigurableParamMapper::Function::cos, 1, 1},
    {"tan", ConfigurableParamMapper::Function::tan, 1, 1},
    {"abs", ConfigurableParamMapper::Function::abs, 1, 1},
};

// Comparison and logic functions return 1 for true and 0 for false.
double truth (bool condition) noexcept { return condition ? 1.0 : 0.0; }

/** A host parameter's normalised value as an expression, by its mappable ID. */
juce::Expression symbolValue (const kwfx::NodeOwner* symbolSource, const juce::String& symbol)
{
    // A parameter is found only when an owner is given and it knows the ID; any other case falls
    // through to the base Scope's failure for the symbol.
    if (symbolSource != nullptr)
        if (auto* parameter = symbolSource->getMappableParameter (symbol))
            return juce::Expression (static_cast<double> (parameter->getValue()));

    struct NoSymbols : juce::Expression::Scope
    {
    };
    return NoSymbols().getSymbolValue (symbol); // throws "Unknown symbol"
}

/** Symbol names in order of first mention, left to right. */
void collectSymbols (const juce::Expression& expression, juce::StringArray& names)
{
    // Depth-first over inputs, so "a * b + a" yields [a, b], with each name listed once at its
    // first position.
    if (expression.getType() == juce::Expression::symbolType)
    {
        names.addIfNotAlreadyThere (expression.getSymbolOrFunction());
        return;
    }

    for (int i = 0; i < expression.getNumInputs(); ++i)
        collectSymbols (expression.getInput (i), names);
}
} // namespace

namespace
{
/** What an expression may name while it is checked: the owner's mappable parameters and the
    mapper functions. */
class SourceScope : public juce::Expression::Scope
{
public:
    // The source may be null, and then every symbol lookup fails.
    explicit SourceScope (const kwfx::NodeOwner* source) : symbolSource (source) {}

    juce::Expression getSymbolValue (const juce::String& symbol) const override
    {
        return symbolValue (symbolSource, symbol);
    }

    double evaluateFunction (const juce::String& functionName, const double* arguments, int numArguments) const override
    {
        // Name and argument count are matched together, so "pow" with three arguments finds
        // nothing and reaches the base class.
        const auto function = ConfigurableParamMapper::findFunction (functionName, numArguments);

        if (function == ConfigurableParamMapper::Function::none)
            return juce::Expression::Scope::evaluateFunction (functionName, arguments, numArguments); // throws

        return ConfigurableParamMapper::callFunction (function, arguments, numArguments);
    }

private:
    const kwfx::NodeOwner* symbolSource;
};
} // namespace

//==============================================================================
bool ConfigurableParamMapper::compileText (kwfx::NodeOwner* symbolSource, const juce::String& text, Compiled& compiled,
                                           juce::String& error)
{
    juce::String parseError;
    juce::Expression parsed (text, parseError);

    if (parseError.isNotEmpty())
    {
        error = parseError;
        return false;
    }

    juce::StringArray symbolNames;
    collectSymbols (parsed, symbolNames);

    juce::Array<juce::AudioProcessorParameter*> newSources;
    juce::Array<int> symbolSourceIndex;

    // Every symbol must name a mappable parameter; with a null owner the first symbol fails, and a
    // text with no symbols passes straight through.
    for (const auto& symbol : symbolNames)
    {
        auto* parameter = symbolSource != nullptr ? symbolSource->getMappableParameter (symbol) : nullptr;

        if (parameter == nullptr)
        {
            error = "Parameter ID '" + symbol + "' does not exist";
            return false;
        }

        // Two IDs that resolve to one parameter share a slot: names [a, b] that both name P give
        // sources [P] and indices [0, 0].
        newSources.addIfNotAlreadyThere (parameter);
        symbolSourceIndex.add (newSources.indexOf (parameter));
    }

    juce::String evaluationError;
    // A trial evaluation that reports unknown functions or wrong argument counts in the library's
    // own words; its value is thrown away.
    parsed.evaluate (SourceScope (symbolSource), evaluationError);

    if (evaluationError.isNotEmpty())
    {
        error = evaluationError;
        return false;
    }

    Program newProgram;

    // Fails on any node type or operator that the step set cannot express.
    if (!compile (parsed, symbolNames, symbolSourceIndex, newProgram))
    {
        error = "Unsupported expression: \"" + text + "\"";
        return false;
    }

    // Simulates stack height. Constants and sources push one value, a call of n arguments changes
    // the height by 1 − n, negate leaves it alone, and binary operators drop it by one. For "a + 2
    // * b" the heights are 1, 2, 3, 2, 1, so the maximum is 3.
    int depth = 0, maximumDepth = 1;

    for (const auto& step : newProgram)
    {
        if (step.kind == Step::Kind::constant || step.kind == Step::Kind::source)
            ++depth;
        else if (step.kind == Step::Kind::call)
            depth += 1 - step.count;
        else if (step.kind != Step::Kind::negate)
            --depth;

        maximumDepth = std::max (maximumDepth, depth);
    }

    // Written only after every check has passed, so a failed compile leaves `compiled` as it was.
    compiled.expression = std::move (parsed);
    compiled.sources = std::move (newSources);
    compiled.program = std::move (newProgram);
    compiled.stackDepth = maximumDepth;
    return true;
}

// Clamps the source to 0..1, with NaN read as 0, raises it to the skew and scales it into
// min..max. In symmetric mode the power bends around the centre: x = 0.75 with skew 2 gives y =
// 0.5, then 0.5 · 0.25 + 0.5 = 0.625.
float ConfigurableParamMapper::shapeValue (double source, float minValue, float maxValue, float skewValue,
                                           bool symmetric, bool isBool) noexcept
{
    auto x = static_cast<float> (source);
    x = std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);

    float shaped;

    if (symmetric)
    {
        const auto y = 2.0f * x - 1.0f;
        // Values within the smallest normal float of the centre take sign 0.
        const auto sign = std::abs (y) <= std::numeric_limits<float>::min() ? 0.0f : (y > 0.0f ? 1.0f : -1.0f);
        shaped = 0.5f * sign * std::pow (std::abs (y), skewValue) + 0.5f;
    }
    else
    {
        shaped = std::pow (x, skewValue);
    }

    auto value = (maxValue - minValue) * shaped + minValue;

    // A boolean target is snapped to exactly 0 or 1 by isOn.
    if (isBool)
        value = isOn (value) ? 1.0f : 0.0f;

    // Only a negative skew or shape values outside 0..1 get here; a target takes nothing else.
    return std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
}

// Returns nullopt when the text fails to compile or needs a deeper stack than maximumStackDepth,
// because evaluate runs on a fixed array of that length. shownText is the library's own rendering
// of the parsed text.
std::optional<ConfigurableParamMapper::Mapping>
ConfigurableParamMapper::Mapping::create (kwfx::NodeOwner* symbolSource, const juce::String& text, double newMin,
                                          double newMax, double newSkew, bool newSymmetricSkew, bool newTargetIsBool)
{
    Compiled compiled;
    juce::String error;

    if (!compileText (symbolSource, text, compiled, error) || compiled.stackDepth > maximumStackDepth)
        return std::nullopt;

    Mapping mapping;
    mapping.text = text;
    mapping.shownText = compiled.expression.toString();
    mapping.program = std::move (compiled.program);
    mapping.sources = std::move (compiled.sources);

    // A typed pointer is kept only when the dynamic type is exactly AudioParameterFloat, since
    // typeid equality excludes subclasses; other sources stay null and are read through getValue.
    for (auto* source : mapping.sources)
        mapping.plainSources.push_back (typeid (*source) == typeid (juce::AudioParameterFloat)
                                            ? static_cast<const juce::AudioParameterFloat*> (source)
                                            : nullptr);

    mapping.min = newMin;
    mapping.max = newMax;
    mapping.skew = newSkew;
    mapping.symmetricSkew = newSymmetricSkew;
    mapping.targetIsBool = newTargetIsBool;
    return mapping;
}

// One zeroed held-bits slot and one value slot per source, matching the size that readSources
// asserts.
ConfigurableParamMapper::Mapping::Memory ConfigurableParamMapper::Mapping::makeMemory() const
{
    Memory memory;
    memory.heldSourceBits.assign (plainSources.size(), 0);
    memory.sourceValues.assign (plainSources.size(), 0.0);
    return memory;
}

// Returns true only when an earlier evaluation exists and every source still holds the same raw
// bits. The loop never stops early, so every changed source is refreshed. A bit comparison counts
// 0.0 and -0.0 as different reads.
bool ConfigurableParamMapper::Mapping::readSources (Memory& memory) const noexcept
{
    jassert (memory.heldSourceBits.size() == plainSources.size());
    // With no sources at all, unmoved equals evaluated, so a constant text is computed once and
    // then served from lastValue.
    const auto evaluated = memory.evaluated;
    auto unmoved = evaluated;
    auto* heldBits = memory.heldSourceBits.data();
    auto* values = memory.sourceValues.data();

    for (size_t i = 0; i < plainSources.size(); ++i)
    {
        // One read per source: the value the program works with is the one the key holds.
        auto* plain = plainSources[i];
        // A plain float source is read as its plain value and converted below; any other source
        // yields its normalised value directly.
        const auto read = plain != nullptr ? plain->get() : sources.getUnchecked (static_cast<int> (i))->getValue();
        std::uint32_t bits;
        std::memcpy (&bits, &read, sizeof (bits));

        // The same bits convert to the same position: a skewed range's conversion is a power
        // function, paid only for a source that moved.
        if (evaluated && bits == heldBits[i])
            continue;

        unmoved = false;
        heldBits[i] = bits;
        values[i] = static_cast<double> (plain != nullptr ? plain->convertTo0to1 (read) : read);
    }

    return unmoved;
}

float ConfigurableParamMapper::Mapping::evaluate (Memory& memory) const noexcept
{
    if (readSources (memory))
        return memory.lastValue;

    // The shape goes through single precision as a mapper's stored shape does.
    std::array<double, maximumStackDepth> scratch;
    memory.lastValue = shapeValue (
        runProgram (
            program, [&memory] (int index) { return memory.sourceValues[static_cast<size_t> (index)]; },
            scratch.data()),
        static_cast<float> (min), static_cast<float> (max), static_cast<float> (skew), symmetricSkew, targetIsBool);
    // Set only after lastValue holds a real result, so the cached path never returns an unset
    // value.
    memory.evaluated = true;
    return memory.lastValue;
}

// Reads every source afresh through getValue and leaves no Memory behind, for callers that keep
// none.
float ConfigurableParamMapper::Mapping::evaluateNow() const noexcept
{
    std::array<double, maximumStackDepth> scratch;
    return shapeValue (
        runProgram (
            program, [this] (int index) { return static_cast<double> (sources.getUnchecked (index)->getValue()); },
            scratch.data()),
        static_cast<float> (min), static_cast<float> (max), static_cast<float> (skew), symmetricSkew, targetIsBool);
}

// Linear search by host parameter index over the resolved sources.
bool ConfigurableParamMapper::Mapping::hasSource (int parameterIndex) const noexcept
{
    for (auto* source : sources)
        if (source->getParameterIndex() == parameterIndex)
            return true;

    return false;
}

// The mapper as a Scope resolves symbols with the same lookup as SourceScope.
juce::Expression ConfigurableParamMapper::getSymbolValue (const juce::String& symbol) const
{
    return symbolValue (symbolSource, symbol);
}

double ConfigurableParamMapper::evaluateFunction (const juce::String& functionName, const double* arguments,
                                                  int numArguments) const
{
    const auto function = findFunction (functionName, numArguments);

    if (function == Function::none)
        return juce::Expression::Scope::evaluateFunction (functionName, arguments, numArguments); // throws

    return callFunction (function, arguments, numArguments);
}

// A linear scan in table order, where the first fitting row wins.
ConfigurableParamMapper::Function ConfigurableParamMapper::findFunction (const juce::String& name,
                                                                         int numArguments) noexcept
{
    for (const auto& entry : functionTable)
        if (name == entry.name && numArguments >= entry.minimumArguments &&
            (entry.maximumArguments == anyNumber || numArguments <= entry.maximumArguments))
            return entry.function;

    return Function::none;
}

// `a` points at n arguments whose count findFunction has already checked.
double ConfigurableParamMapper::callFunction (Function function, const double* a, int n) noexcept
{
    switch (function)
    {
    case Function::pow:
        return std::pow (a[0], a[1]);
    case Function::exp:
        return std::exp (a[0]);
    case Function::log:
        return std::log (a[0]);
    case Function::lt:
        return truth (a[0] < a[1]);
    case Function::le:
        return truth (a[0] <= a[1]);
    case Function::gt:
        return truth (a[0] > a[1]);
    case Function::ge:
        return truth (a[0] >= a[1]);
    case Function::eq:
        // Equality and zero tests go through the approximate comparisons rather than exact ones.
        return truth (approximatelyEqual (a[0], a[1]));
    case Function::ne:
        return truth (!approximatelyEqual (a[0], a[1]));
    case Function::if_:
        // A condition near zero picks the third argument and any other picks the second: if(0, 5,
        // 7) gives 7.
        return approximatelyZero (a[0]) ? a[2] : a[1];
    case Function::not_:
        return truth (approximatelyZero (a[0]));
    case Function::pi:
        // pi() gives π, and pi(k) gives k·π.
        return n == 0 ? pi : a[0] * pi;
    case Function::map:
        // Rescales a[0] linearly from a[1]..a[2] to a[3]..a[4]: map(0.5, 0, 1, 10, 20) = 15.
        return (a[0] - a[1]) * (a[4] - a[3]) / (a[2] - a[1]) + a[3];
    case Function::sin:
        return std::sin (a[0]);
    case Function::cos:
        return std::cos (a[0]);
    case Function::tan:
        return std::tan (a[0]);
    case Function::abs:
        return std::abs (a[0]);

    case Function::and_:
        for (int i = 0; i < n; ++i)
            if (approximatelyZero (a[i]))
                return 0.0;
        return 1.0;

    case Function::or_:
        for (int i = 0; i < n; ++i)
            if (!approximatelyZero (a[i]))
                return 1.0;
        return 0.0;

    case Function::min:
    {
        auto v = a[0];
        for (int i = 1; i < n; ++i)
            v = juce::jmin (v, a[i]);
        return v;
    }

    case Function::max:
    {
        auto v = a[0];
        for (int i = 1; i < n; ++i)
            v = juce::jmax (v, a[i]);
        return v;
    }

    // Unmatched functions fall out of the switch and yield 0.
    case Function::none:
        break;
    }

    return 0.0;
}

//==============================================================================
bool ConfigurableParamMapper::compile (const juce::Expression& e, const juce::StringArray& symbolNames,
                                       const juce::Array<int>& symbolSourceIndex, Program& out)
{
    // Emits postfix: a node's inputs come first, left to right, then its own step. So "pow(a, 2)"
    // becomes source 0, constant 2, then a call to pow with count 2.
    const auto numInputs = e.getNumInputs();

    switch (e.getType())
    {
    case juce::Expression::constantType:
    {
        Step step;
        step.kind = Step::Kind::constant;
        // A constant node needs no scope to evaluate.
        step.constant = e.evaluate();
        out.push_back (step);
        return true;
    }

    case juce::Expression::symbolType:
    {
        const auto index = symbolNames.indexOf (e.getSymbolOrFunction());

        if (index < 0)
            return false;

        Step step;
        step.kind = Step::Kind::source;
        // A source step carries its deduplicated source slot in count, not the position of the
        // name.
        step.count = symbolSourceIndex[index];
        out.push_back (step);
        return true;
    }

    case juce::Expression::functionType:
    {
        const auto function = findFunction (e.getSymbolOrFunction(), numInputs);

        if (function == Function::none)
            return false;

        for (int i = 0; i < numInputs; ++i)
            if (!compile (e.getInput (i), symbolNames, symbolSourceIndex, out))
                return false;

        Step step;
        step.kind = Step::Kind::call;
        step.function = function;
        step.count = numInputs;
        out.push_back (step);
        return true;
    }

    case juce::Expression::operatorType:
    {
        const auto op = e.getSymbolOrFunction();
        Step step;

        // Only unary minus and the four binary arithmetic operators compile; anything else fails
        // the whole text.
        if (numInputs == 1 && op == "-")
            step.kind = Step::Kind::negate;
        else if (numInputs == 2 && op == "+")
            step.kind = Step::Kind::add;
        else if (numInputs == 2 && op == "-")
            step.kind = Step::Kind::subtract;
        else if (numInputs == 2 && op == "*")
            step.kind = Step::Kind::multiply;
        else if (numInputs == 2 && op == "/")
            step.kind = Step::Kind::divide;
        else
            return false;

        for (int i = 0; i < numInputs; ++i)
            if (!compile (e.getInput (i), symbolNames, symbolSourceIndex, out))
                return false;

        out.push_back (step);
        return true;
    }

    default:
        return false;
    }
}

// Runs the stored program on evaluationStack, reading every source's normalised value live.
double ConfigurableParamMapper::runProgram() noexcept
{
    return runProgram (
        program, [this] (int index) { return static_cast<double> (sources.getUnchecked (index)->getValue()); },
        evaluationStack.data());
}

// `stack` must hold at least the depth that compileText computed. A binary step pops the right
// operand into the left one's slot, so "a - b" computes a minus b. A call pops count values and
// writes its result where the first argument stood.
template <typename SourceValue>
double ConfigurableParamMapper::runProgram (const Program& steps, SourceValue&& sourceValue, double* stack) noexcept
{
    size_t top = 0;

    for (const auto& step : steps)
    {
        switch (step.kind)
        {
        case Step::Kind::constant:
            stack[top++] = step.constant;
            break;
        case Step::Kind::source:
            stack[top++] = sourceValue (step.count);
            break;
        case Step::Kind::add:
            --top;
            stack[top - 1] = stack[top - 1] + stack[top];
            break;
        case Step::Kind::subtract:
            --top;
            stack[top - 1] = stack[top - 1] - stack[top];
            break;
        case Step::Kind::multiply:
            --top;
            stack[top - 1] = stack[top - 1] * stack[top];
            break;
        case Step::Kind::divide:
            --top;
            stack[top - 1] = stack[top - 1] / stack[top];
            break;
        case Step::Kind::negate:
            stack[top - 1] = -stack[top - 1];
            break;

        case Step::Kind::call:
            top -= static_cast<size_t> (step.count);
            stack[top] = callFunction (step.function, stack + top, step.count);
            ++top;
            break;
        }
    }

    // An empty program yields 0.
    return top > 0 ? stack[top - 1] : 0.0;
}
} // namespace kwfx
