// Placeholder so the window library exists before any window code does.
