#pragma once

#include "framework/AssetCatalogue.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support
{
/** An asset catalogue over files the test writes, laid out as the binary-data generator lays one
    out (resource name: the file name with "." and " " as "_"). Only one exists at a time, since
    the catalogue's look-up is a plain function. */
class FakeCatalogue
{
public:
    /** File names and contents, in catalogue order. */
    explicit FakeCatalogue (std::vector<std::pair<std::string, std::string>> files);
    ~FakeCatalogue();

    AssetCatalogue get() const;

private:
    static const char* getNamedResource (const char* resourceName, int& size);

    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> resourceNameStore;
    std::vector<const char*> resourceNames, fileNames;

    static FakeCatalogue* current;
};
} // namespace testing_support
