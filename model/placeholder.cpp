// placeholder until this library has sources
