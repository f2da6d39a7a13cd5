"""Developer tools of this repository (run with the repository root on PYTHONPATH)."""
