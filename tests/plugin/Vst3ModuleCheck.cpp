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
int fail (const char* what)
{
    std::fprintf (stderr, "VST3 module check failed: %s\n", what);
    return 1;
}

/** Every class ID the modules' factories list (processors and controllers): none may be in two
    modules, or a host takes one product for another. */
int checkDistinctClassIds (int numModules, char** modules)
{
    std::map<std::string, std::string> ownerOfClass;
    int result = 0;

    for (int m = 0; m < numModules; ++m)
    {
        void* module = dlopen (modules[m], RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            std::fprintf (stderr, "%s\n", dlerror());
            return fail ("a module does not load");
        }

        using EntryFunction = bool (*) (void*);
        using ExitFunction = bool (*)();
        using FactoryFunction = Steinberg::IPluginFactory* (*)();
        auto entry = reinterpret_cast<EntryFunction> (dlsym (module, "ModuleEntry"));
        auto exit = reinterpret_cast<ExitFunction> (dlsym (module, "ModuleExit"));
        auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (module, "GetPluginFactory"));

        if (entry == nullptr || exit == nullptr || getFactory == nullptr || !entry (module))
            return fail ("a module has no usable entry points");

        if (auto* factory = getFactory())
        {
            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo classInfo;
                if (factory->getClassInfo (i, &classInfo) != Steinberg::kResultOk)
                    continue;

                const std::string cid (classInfo.cid, classInfo.cid + sizeof (classInfo.cid));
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

        exit();
        dlclose (module);
    }

    if (result == 0)
        std::printf ("%zu VST3 class IDs in %d modules, all distinct\n", ownerOfClass.size(), numModules);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "--distinct-class-ids") == 0)
        return checkDistinctClassIds (argc - 2, argv + 2);

    if (argc != 5)
        return fail ("usage: korvo_vst3_module_check <module .so> <name> <vendor> <sub-categories>");

    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return fail ("the module does not load");
    }

    using EntryFunction = bool (*) (void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = Steinberg::IPluginFactory* (*)();

    auto entry = reinterpret_cast<EntryFunction> (dlsym (module, "ModuleEntry"));
    auto exit = reinterpret_cast<ExitFunction> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (module, "GetPluginFactory"));

    if (entry == nullptr || exit == nullptr || getFactory == nullptr)
        return fail ("ModuleEntry, ModuleExit or GetPluginFactory is not exported");

    if (!entry (module))
        return fail ("ModuleEntry refused");

    int result = 0;
    auto* factory = getFactory();

    if (factory == nullptr)
    {
        result = fail ("no plug-in factory");
    }
    else
    {
        Steinberg::PFactoryInfo info;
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
                    categoriesMatch = std::strcmp (classInfo.subCategories, argv[4]) == 0;
                    if (!categoriesMatch)
                        std::fprintf (stderr, "sub-categories %s, expected %s\n", classInfo.subCategories, argv[4]);
                }
            }
            factory2->release();

            if (!categoriesMatch)
                result = fail ("the audio module's sub-categories are not the ones its product declares");
        }

        factory->release();
    }

    exit();
    dlclose (module);

    if (result == 0)
        std::printf ("VST3 module check passed\n");
    return result;
}
