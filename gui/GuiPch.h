#pragma once
// Precompiled for every GUI source: the toolkit headers dominate their compile time.
#include <wx/glcanvas.h>
#include <wx/treectrl.h>
#include <wx/wx.h>
