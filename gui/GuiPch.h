#pragma once
// Precompiled for every GUI source: the toolkit headers dominate their compile time.
#include <wx/wx.h>
#include <wx/glcanvas.h>
#include <wx/treectrl.h>
