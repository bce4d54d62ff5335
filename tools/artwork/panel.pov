// Orvane Channel editor background: walnut cheeks and rails around anodised rack panels,
// photographed straight on under a desk lamp at the upper left.
//
// Declared from the command line:
//   Panels  2 = the full editor (680 logical px high), 1 = the compact one (404 high)
//
// World units are the editor's logical pixels; the image is rendered at twice that. The
// editor's y runs downwards, the scene's upwards, so Y() converts. The camera looks along
// +z; the desk surface (the wood under everything) is the plane z = 0 and things standing
// proud of it have negative z.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 5 }

#ifndef (Panels) #declare Panels = 2; #end
#declare W = 1524;
#declare H = (Panels = 2 ? 680 : 404);
#macro Y(V) (H - (V)) #end

camera {
  orthographic
  location <W / 2, H / 2, -1000>
  look_at <W / 2, H / 2, 0>
  right x * W
  up y * H
}

// The lamp: upper left, in front, about 50 degrees off the panel's face. A large square
// area light gives the soft shadows; its adaptive sampling has no jitter, so it repeats.
#declare LampDir = vnormalize(<-0.9, 0.75, -1.45>);
light_source {
  <W / 2, H / 2, 0> + LampDir * 2600
  color rgb 1.3
  area_light x * 220, y * 220, 5, 5
  adaptive 1
  circular
  orient
  area_illumination on
}
// Soft room light from the front so the shadowed sides are not black.
light_source { <W / 2, H / 2, -6000> color rgb 0.18 shadowless }

// A softbox near the lamp and a dim room, seen only in reflections.
box {
  <-1500, -1500, -30>, <1500, 1500, 30>
  pigment { rgb 1 } finish { ambient 0 diffuse 0 emission 1.6 }
  rotate <-35, -30, 0>
  translate <W / 2, H / 2, 0> + LampDir * 4000
  no_image no_shadow
}
sphere {
  <W / 2, H / 2, 0>, 20000 hollow
  pigment { rgb 0.05 } finish { ambient 0 diffuse 0 emission 1 }
  no_image no_shadow
}

// ---------------------------------------------------------------- walnut
// POV's wood pattern is rings around the z axis. Turned so that the rings' axis runs along
// the board, the board's face cuts them lengthways and shows long, slightly wavy grain.
#declare WalnutPigment = pigment {
  wood
  turbulence <0.05, 0.05, 0.25>
  octaves 5
  lambda 2.2
  omega 0.55
  color_map {
    // early wood light and open, late wood a narrow dark line
    [0.00 srgb <0.255, 0.155, 0.095>]
    [0.20 srgb <0.330, 0.205, 0.125>]
    [0.45 srgb <0.390, 0.250, 0.155>]
    [0.70 srgb <0.320, 0.198, 0.120>]
    [0.84 srgb <0.250, 0.150, 0.090>]
    [0.90 srgb <0.150, 0.085, 0.050>]
    [0.95 srgb <0.190, 0.110, 0.066>]
    [1.00 srgb <0.255, 0.155, 0.095>]
  }
  // Stretched along the log so that the grain wanders slowly, as in sawn walnut.
  scale <4.5, 4.5, 90>
}
// Pores: fine dark streaks along the grain.
#declare PorePigment = pigment {
  bozo
  color_map { [0.0 rgbt <0.05, 0.03, 0.02, 0.2>] [0.42 rgbt <0.1, 0.06, 0.04, 1>] [1 rgbt 1] }
  scale <0.9, 0.9, 30>
}
#declare WalnutBase = texture {
  pigment {
    // The grain, and over it slow light and dark patches of the figure.
    average
    pigment_map {
      [3 WalnutPigment]
      [1 bozo color_map { [0 srgb <0.16, 0.09, 0.05>] [0.5 srgb <0.33, 0.21, 0.13>] [1 srgb <0.42, 0.27, 0.16>] } scale <30, 30, 160>]
    }
  }
  normal { bozo 0.12 scale <0.3, 0.3, 12> }
  finish { ambient 0 diffuse 0.8 specular 0.12 roughness 0.012 reflection { 0.015 } }
}
// Grain along the board: Along = x for rails, y for cheeks. Offset shifts the log so that
// boards next to each other do not show the same figure.
#macro WoodTex(Along, Offset)
  #if (Along = 0)
    #local Turn = <0, 90, 0>;
  #else
    #local Turn = <90, 0, 0>;
  #end
  texture { WalnutBase translate Offset rotate Turn }
  texture {
    pigment { PorePigment }
    finish { ambient 0 diffuse 0.78 }
    translate Offset rotate Turn
  }
#end

// A board from (X0, Y0) to (X1, Y1) in editor coordinates, Thick proud of the desk, with its
// long edges bevelled by Bev.
#macro Board(X0, Y0, X1, Y1, Thick, Bev, Along, Offset)
  intersection {
    box { <X0, Y(Y1), -Thick>, <X1, Y(Y0), 1> }
    // 45 degree chamfers on all four front edges
    plane { <-1, 0, -1>, 0 translate <X0 + Bev, 0, -Thick> }
    plane { < 1, 0, -1>, 0 translate <X1 - Bev, 0, -Thick> }
    plane { <0,  1, -1>, 0 translate <0, Y(Y0) - Bev, -Thick> }
    plane { <0, -1, -1>, 0 translate <0, Y(Y1) + Bev, -Thick> }
    WoodTex(Along, Offset)
  }
#end

// ---------------------------------------------------------------- anodised, brushed panel
#declare PanelPigment = pigment {
  bozo
  color_map {
    [0.0 srgb <0.086, 0.094, 0.110>]
    [0.5 srgb <0.106, 0.114, 0.133>]
    [1.0 srgb <0.125, 0.133, 0.153>]
  }
  scale <300, 0.35, 1>
}
#declare PanelTex = texture {
  pigment { PanelPigment }
  normal {
    average
    normal_map {
      [1 bumps 0.025 scale <220, 0.18, 1>]
      [1 bumps 0.015 scale <70, 0.07, 1>]
    }
  }
  finish {
    ambient 0 diffuse 0.65 specular 0.05 roughness 0.02 metallic 0.6
    reflection { 0.015 metallic 0.5 }
  }
}

// Slotted pan-head screw, diameter D, seated in a shallow countersink in a face at z = Z.
#macro Screw(CX, CY, Z, D, SlotAngle)
  #local R = D / 2;
  union {
    // the head: a low dome
    intersection {
      sphere { 0, 1 scale <R, R, R * 0.32> }
      plane { z, 0 }
      difference {
        cylinder { <0, 0, -10>, <0, 0, 10>, R }
        box { <-R * 1.2, -R * 0.15, -10>, <R * 1.2, R * 0.15, -R * 0.02> rotate z * SlotAngle }
      }
      texture {
        pigment { srgb <0.55, 0.56, 0.57> }
        normal { onion 0.15 scale 0.25 }
        finish {
          ambient 0 diffuse 0.45 specular 0.9 roughness 0.004 metallic
          reflection { 0.45 metallic } brilliance 2
        }
      }
    }
    // the bottom of the slot, in the shade
    cylinder { <0, 0, -R * 0.1>, <0, 0, 0>, R * 0.98
      pigment { srgb 0.09 } finish { ambient 0 diffuse 0.4 }
    }
    translate <CX, Y(CY), Z + R * 0.12>
  }
#end

#macro Panel(Top, Bottom, Index)
  #local Left = 48;
  #local Right = 1476;
  // Screwed onto the rails in front of them: the panel throws its shadow on the wood below.
  #local Thick = 5;
  #local Bev = 1.2;
  #local ScrewIn = 15.5;
  #local ScrewD = 11;
  difference {
    intersection {
      box { <Left, Y(Bottom), -Thick>, <Right, Y(Top), 1> }
      plane { <-1, 0, -1>, 0 translate <Left + Bev, 0, -Thick> }
      plane { < 1, 0, -1>, 0 translate <Right - Bev, 0, -Thick> }
      plane { <0,  1, -1>, 0 translate <0, Y(Top) - Bev, -Thick> }
      plane { <0, -1, -1>, 0 translate <0, Y(Bottom) + Bev, -Thick> }
    }
    // countersinks for the four screws
    #local K = 0;
    #while (K < 4)
      #local SX = (mod(K, 2) = 0 ? Left + ScrewIn : Right - ScrewIn);
      #local SY = (K < 2 ? Top + ScrewIn : Bottom - ScrewIn);
      cone { <SX, Y(SY), -Thick - 0.01>, ScrewD / 2 + 1.1, <SX, Y(SY), -Thick + 1.2>, ScrewD / 2 - 0.1 }
      #local K = K + 1;
    #end
    texture { PanelTex translate <Index * 397, Index * 53, 0> }
  }
  #local K = 0;
  #while (K < 4)
    #local SX = (mod(K, 2) = 0 ? Left + ScrewIn : Right - ScrewIn);
    #local SY = (K < 2 ? Top + ScrewIn : Bottom - ScrewIn);
    // Fitted by hand: no two slots the same way.
    Screw(SX, SY, -Thick + 1.0, ScrewD, 17 + 41 * K + 67 * Index)
    #local K = K + 1;
  #end
#end

// ---------------------------------------------------------------- the scene
// The header band: matte black painted steel, the editor paints its own header over it.
box {
  <0, Y(68), -1>, <W, H + 1, 1>
  pigment { srgb <0.094, 0.102, 0.122> }
  normal { granite 0.05 scale 2 }
  finish { ambient 0 diffuse 0.6 specular 0.03 roughness 0.02 }
}

// Desk wood behind everything (shows in the seam only through the shadow).
plane { z, 0 pigment { srgb <0.05, 0.04, 0.035> } finish { ambient 0 diffuse 0.5 } }

// Side cheeks stand furthest forward; the rails above and below the rack are thin boards
// between them, behind the rack panels.
Board(0,    68, 48,   H, 12, 3, 1, <-90, 13.7, 0>)
Board(1476, 68, 1524, H, 12, 3, 1, <0, -21.3, 40>)
Board(48, 68, 1476, 98, 2.5, 1, 0, <5.1, 0, 3>)
#if (Panels = 2)
  Board(48, 648, 1476, H, 2.5, 1, 0, <-7.7, 0, 91>)
  Panel(98, 372, 0)
  Panel(374, 648, 1)
  // the seam between the two panels
  box { <48, Y(374), -0.5>, <1476, Y(372), 1> pigment { srgb 0.02 } finish { ambient 0 diffuse 0.3 } }
#else
  Board(48, 372, 1476, H, 2.5, 1, 0, <-7.7, 0, 91>)
  Panel(98, 372, 0)
#end
