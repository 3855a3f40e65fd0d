// Placeholders for the core's own parts that are not built yet. Each is the least neutral
// behaviour that lets its callers run.
