// Loads a built VST3 module the way a host does (dlopen, ModuleEntry, GetPluginFactory) and checks
// what its factory says about itself.
// Usage: korvo_vst3_module_check <module .so> <name> <vendor> <sub-categories, e.g. Fx|Dynamics>
//        korvo_vst3_module_check --distinct-class-ids <module .so>...   (no class ID in two modules)

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>

namespace
{
// Prints the reason and returns 1, so a caller can report a failure and set the exit status in one
// statement.
int fail (const char* what)
{
    std::fprintf (stderr, "VST3 module check failed: %s\n", what);
    return 1;
}

/** A VST3 module loaded as a host loads it (dlopen, ModuleEntry) until it goes (ModuleExit,
    dlclose); `problem` says what failed, if anything did. */
class LoadedModule
{
public:
    // RTLD_NOW resolves every symbol at load time, so a module with an unresolved import fails
    // here in dlopen and not later. RTLD_LOCAL keeps its symbols from serving modules loaded after
    // it.
    explicit LoadedModule (const char* path) : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
        {
            problem = std::string ("the module does not load: ") + dlerror();
            return;
        }

        entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));

        // `problem` stays empty only when all three symbols exist and ModuleEntry, given the
        // dlopen handle, returns true. `entered` records that success.
        if (entry == nullptr || exit == nullptr || getFactory == nullptr)
            problem = "ModuleEntry, ModuleExit or GetPluginFactory is not exported";
        else if (!(entered = entry (handle)))
            problem = "ModuleEntry refused";
    }

    // ModuleExit runs only after a successful ModuleEntry, and before dlclose unmaps the code it
    // lives in.
    ~LoadedModule()
    {
        if (entered)
            exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    // A copy would run ModuleExit and dlclose a second time on the same handle.
    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    // Each call asks GetPluginFactory again. The caller releases what it gets.
    Steinberg::IPluginFactory* factory() const { return entered ? getFactory() : nullptr; }

    std::string problem;

private:
    void* handle;
    bool (*entry) (void*) = nullptr;
    bool (*exit)() = nullptr;
    Steinberg::IPluginFactory* (*getFactory)() = nullptr;
    bool entered = false;
};

/** Every class ID the modules' factories list (processors and controllers): none may be in two
    modules, or a host takes one product for another. */
int checkDistinctClassIds (int numModules, char** modules)
{
    // Maps each raw class ID to the path of the first module that listed it.
    std::map<std::string, std::string> ownerOfClass;
    int result = 0;

    for (int m = 0; m < numModules; ++m)
    {
        // Scoped to one pass, so each module is exited and closed before the next is loaded.
        const LoadedModule module (modules[m]);
        // A module that fails to load ends the whole check, and the modules after it go unchecked.
        if (!module.problem.empty())
            return fail (module.problem.c_str());

        if (auto* factory = module.factory())
        {
            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo classInfo;
                if (factory->getClassInfo (i, &classInfo) != Steinberg::kResultOk)
                    continue;

                // The ID is raw bytes that may hold zeros. Building the string from the array's
                // full size keeps bytes past a zero, so IDs that differ only there stay distinct.
                const std::string cid (classInfo.cid, classInfo.cid + sizeof (classInfo.cid));
                // emplace leaves an existing entry in place. `isNew` is false when any earlier
                // class took this ID, even one in the same module, and `where` names its first
                // owner.
                const auto [where, isNew] = ownerOfClass.emplace (cid, modules[m]);
                if (!isNew)
                {
                    std::fprintf (stderr, "class \"%s\" of %s has the ID of a class of %s\n", classInfo.name,
                                  modules[m], where->second.c_str());
                    result = 1;
                }
            }
            factory->release();
        }
    }

    if (result == 0)
        std::printf ("%zu VST3 class IDs in %d modules, all distinct\n", ownerOfClass.size(), numModules);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    // argv + 2 skips the program name and the flag, leaving only module paths.
    if (argc >= 2 && std::strcmp (argv[1], "--distinct-class-ids") == 0)
        return checkDistinctClassIds (argc - 2, argv + 2);

    if (argc != 5)
        return fail ("usage: korvo_vst3_module_check <module .so> <name> <vendor> <sub-categories>");

    const LoadedModule module (argv[1]);
    if (!module.problem.empty())
        return fail (module.problem.c_str());

    int result = 0;
    auto* factory = module.factory();

    if (factory == nullptr)
    {
        result = fail ("no plug-in factory");
    }
    else
    {
        Steinberg::PFactoryInfo info;
        // A factory that gives no info counts as having the wrong vendor.
        if (factory->getFactoryInfo (&info) != Steinberg::kResultOk || std::strcmp (info.vendor, argv[3]) != 0)
            result = fail ("the factory's vendor is wrong");

        bool foundAudioModule = false;
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo classInfo;
            if (factory->getClassInfo (i, &classInfo) == Steinberg::kResultOk &&
                std::strcmp (classInfo.category, kVstAudioEffectClass) == 0)
                foundAudioModule = foundAudioModule || std::strcmp (classInfo.name, argv[2]) == 0;
        }

        if (!foundAudioModule)
            result = fail ("no audio module class of that name");

        // Hosts file the plug-in under the sub-categories its product declares.
        Steinberg::IPluginFactory2* factory2 = nullptr;
        // On success this hands over a reference of its own, released below.
        if (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)) !=
                Steinberg::kResultOk ||
            factory2 == nullptr)
        {
            result = fail ("the factory does not describe its classes' sub-categories");
        }
        else
        {
            bool categoriesMatch = false;
            for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
            {
                Steinberg::PClassInfo2 classInfo;
                if (factory2->getClassInfo2 (i, &classInfo) == Steinberg::kResultOk &&
                    std::strcmp (classInfo.category, kVstAudioEffectClass) == 0)
                {
                    // Overwritten for each audio-effect class, so the outcome is the last such
                    // class's whole-string comparison. For example, "Fx|Dynamics" against
                    // "Fx|Dynamics|Mono" fails.
                    categoriesMatch = std::strcmp (classInfo.subCategories, argv[4]) == 0;
                    if (!categoriesMatch)
                        std::fprintf (stderr, "sub-categories %s, expected %s\n", classInfo.subCategories, argv[4]);
                }
            }
            factory2->release();

            // With no audio-effect class at all, the flag stays false and this fails too.
            if (!categoriesMatch)
                result = fail ("the audio module's sub-categories are not the ones its product declares");
        }

        // Releases the reference GetPluginFactory returned.
        factory->release();
    }

    // `result` stays 1 after any failure, though each failure has already printed its own line.
    if (result == 0)
        std::printf ("VST3 module check passed\n");
    return result;
}
