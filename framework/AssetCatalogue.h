#pragma once

/** A product's embedded resources as the binary-data generator lays them out; the framework reads
    it without knowing which product it belongs to. */
struct AssetCatalogue
{
    int namedResourceListSize = 0;
    const char* const* namedResourceList = nullptr;
    const char* const* originalFilenames = nullptr;
    const char* (*getNamedResource) (const char* resourceName, int& dataSizeInBytes) = nullptr;
};

/** Fills an AssetCatalogue from a catalogue's generated namespace (KorvoProAssets, ...). */
#define KORVO_ASSET_CATALOGUE(ns)                                                                                      \
    AssetCatalogue { ns::namedResourceListSize, ns::namedResourceList, ns::originalFilenames, &ns::getNamedResource }
