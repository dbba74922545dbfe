#pragma once

// The plug-in's classes, registered with the shared class registry by the bundle's load hook so that the host can
// create its handlers by name. Each runs once per process; tests call them too.
void PORegisterCommandClasses(); // the command handlers
void PORegisterSnapshotClasses(); // the snapshot's model objects, the search and the vocabulary sync handler
