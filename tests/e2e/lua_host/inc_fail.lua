-- Fails half way: its first half must run once only.
include_runs = (include_runs or 0) + 1
error("half way")
