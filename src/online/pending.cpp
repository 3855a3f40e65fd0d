// Placeholders for the online library's parts that are not built yet.
