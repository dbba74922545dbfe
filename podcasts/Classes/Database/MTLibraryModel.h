#pragma once

#include "platform/persistence/ManagedObjectModel.h"

// The object model of the podcast library database ("MTLibrary"): podcasts, episodes, stations, per-show station
// settings, categories and their podcast links, themes and play-position records.
//
// The podcast app owns the model; on this platform it is declared in code, and the app's bundle carries the
// resource "MTLibrary.momd" (ResourceName, ResourceExtension) to say that it ships the model. MTDB answers a model
// only when the installed app's bundle has that resource. Tools that lay out an app container write it with
// writeModelResource().
class MTLibraryModel {
public:
    static constexpr const char* ResourceName = "MTLibrary";
    static constexpr const char* ResourceExtension = "momd";

    // A new model instance on every call; all instances have the same version hash.
    static pf::ManagedObjectModelRef create();

    // Writes "<bundle path>/Resources/MTLibrary.momd" (a small text file holding the model's version hash),
    // creating the folders. False when the file cannot be written.
    static bool writeModelResource(const pf::String& bundlePath);
};
