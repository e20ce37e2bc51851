// Replaced by the base library sources.
