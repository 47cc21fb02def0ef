/*
 * Gives the defaulted constructor and virtual destructor their single out-of-line definitions.
 */
#include "KDJUndoManager.h"

KDJUndoManager::KDJUndoManager() = default;

KDJUndoManager::~KDJUndoManager() = default;
