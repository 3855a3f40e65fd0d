// Placeholders for asset database parts that are not built yet: the least neutral behaviour.
