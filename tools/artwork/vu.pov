// Orvane Channel VU meter: the backlit plate (Piece 0, 600 x 352) and the bezel that frames it
// (Piece 1, 600 x 400, its window left empty for the plate).
//
// World units are the image's pixels; the image's y runs downwards, the scene's upwards, so
// Y() converts. The camera looks along +z at faces lying in z = 0.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 5 }

#ifndef (Piece) #declare Piece = 0; #end
#declare W = 600;
#declare H = (Piece = 0 ? 352 : 400);
#macro Y(V) (H - (V)) #end

camera {
  orthographic
  location <W / 2, H / 2, -1000>
  look_at <W / 2, H / 2, 0>
  right x * W
  up y * H
}

// Same lamp as on the panel: upper left, in front.
#declare LampDir = vnormalize(<-0.9, 0.75, -1.45>);
light_source {
  <W / 2, H / 2, 0> + LampDir * 1500
  color rgb 1.2
  area_light x * 120, y * 120, 5, 5
  adaptive 1
  circular
  orient
  area_illumination on
}
light_source { <W / 2, H / 2, -4000> color rgb 0.15 shadowless }

#if (Piece = 0)
  // ------------------------------------------------------------ the plate
  // Lamps behind the plate, low in the middle of the meter, light it through: the glow is
  // an emission that falls off with the distance from a point just below the bottom edge,
  // warmer where it is brightest and browner in the top corners. The front lamp then adds
  // the paper's grain, which a backlit card shows mostly as fine mottling.
  #declare Glow = pigment {
    spherical
    color_map {
      [0.00 srgb <0.840, 0.690, 0.440>]
      [0.30 srgb <0.910, 0.770, 0.500>]
      [0.55 srgb <0.950, 0.870, 0.640>]
      [0.80 srgb <0.975, 0.920, 0.750>]
      [1.00 srgb <0.995, 0.950, 0.810>]
    }
    scale <520, 430, 1>
    translate <W / 2, Y(352 + 60), 0>
  }
  box {
    <0, 0, 0>, <W, H, 1>
    texture {
      pigment { Glow }
      normal { average normal_map { [1 granite 0.06 scale 1.2] [1 wrinkles 0.05 scale <6, 3, 3>] } }
      finish { ambient 0 diffuse 0.16 specular 0.02 roughness 0.05 emission 0.86 }
    }
    // the mottling of the card, light passing through thicker and thinner fibres
    texture {
      pigment {
        granite
        color_map { [0 rgbt <0.35, 0.25, 0.12, 0.92>] [0.6 rgbt <1, 1, 1, 1>] [1 rgbt <1, 1, 1, 1>] }
        scale <14, 9, 9>
      }
      finish { ambient 0 diffuse 0 emission 0 }
    }
  }
#else
  // ------------------------------------------------------------ the bezel
  #declare X0 = 46.8;      // the window, as the editor lays out the plate
  #declare X1 = 553.2;
  #declare Y0 = 46.8;
  #declare Y1 = 353.2;
  #declare Corner = 16;    // outer corner radius
  #declare Depth = 10;     // how far the frame stands in front of the plate
  #declare Lip = 9;        // width of the chamfered lip falling into the window
  #declare Drop = 4;       // and how far it falls: a shallow slope, about 24 degrees, so
                           // the lip facing the lamp catches it and the others fall dark
  #declare Round = 4;      // rounding of the outer edge

  #declare Graphite = texture {
    pigment { srgb <0.075, 0.078, 0.086> }
    normal { granite 0.04 scale 0.8 }
    finish { ambient 0 diffuse 0.6 specular 0.3 roughness 0.02 reflection { 0.04 } }
  }

  // Outer body: a rounded slab, its front edge rounded by Round. It overhangs the picture by
  // a pixel on every side so that the picture's edge pixels are solid frame, not a sliver
  // of the rounding that antialiasing at the border would turn half transparent.
  #declare BW = W + 2;
  #declare BH = H + 2;
  #declare Body = union {
    #local I = 0;
    #while (I < 4)
      #local CX = (mod(I, 2) = 0 ? Corner : BW - Corner);
      #local CY = (I < 2 ? Corner : BH - Corner);
      cylinder { <CX, CY, -Depth + Round>, <CX, CY, 2>, Corner }
      torus { Corner - Round, Round rotate x * 90 translate <CX, CY, -Depth + Round> }
      cylinder { <CX, CY, -Depth>, <CX, CY, 2>, Corner - Round }
      #local I = I + 1;
    #end
    box { <Corner, 0, -Depth + Round>, <BW - Corner, BH, 2> }
    box { <0, Corner, -Depth + Round>, <BW, BH - Corner, 2> }
    box { <Corner, Round, -Depth>, <BW - Corner, BH - Round, 2> }
    box { <Round, Corner, -Depth>, <BW - Round, BH - Corner, 2> }
    cylinder { <Corner, Round, -Depth + Round>, <BW - Corner, Round, -Depth + Round>, Round }
    cylinder { <Corner, BH - Round, -Depth + Round>, <BW - Corner, BH - Round, -Depth + Round>, Round }
    cylinder { <Round, Corner, -Depth + Round>, <Round, BH - Corner, -Depth + Round>, Round }
    cylinder { <BW - Round, Corner, -Depth + Round>, <BW - Round, BH - Corner, -Depth + Round>, Round }
    translate <-1, -1, 0>
  }

  // The window: straight through at the plate, widening towards the front in a chamfer
  // Lip wide.
  #declare Window = union {
    box { <X0, Y(Y1), -50>, <X1, Y(Y0), 50> }
    intersection {
      box { <X0 - Lip - 1, Y(Y1) - Lip - 1, -Depth - 1>, <X1 + Lip + 1, Y(Y0) + Lip + 1, 0> }
      plane { <-1, 0, Lip / Drop>, 0 translate <X0, 0, -Depth + Drop> }
      plane { < 1, 0, Lip / Drop>, 0 translate <X1, 0, -Depth + Drop> }
      plane { <0, -1, Lip / Drop>, 0 translate <0, Y(Y1), -Depth + Drop> }
      plane { <0,  1, Lip / Drop>, 0 translate <0, Y(Y0), -Depth + Drop> }
    }
  }

  difference {
    object { Body }
    object { Window }
    // screw holes
    #local I = 0;
    #while (I < 4)
      #local SX = (mod(I, 2) = 0 ? 23.4 : W - 23.4);
      #local SY = (I < 2 ? 23.4 : H - 23.4);
      cone { <SX, Y(SY), -Depth - 0.01>, 7.6, <SX, Y(SY), -Depth + 2>, 5.6 }
      #local I = I + 1;
    #end
    texture { Graphite }
  }

  // Small black-oxide Phillips screws in the corners.
  #local I = 0;
  #while (I < 4)
    #local SX = (mod(I, 2) = 0 ? 23.4 : W - 23.4);
    #local SY = (I < 2 ? 23.4 : H - 23.4);
    #local R = 6.2;
    difference {
      intersection {
        sphere { 0, 1 scale <R, R, R * 0.45> }
        plane { z, 0 }
      }
      #local A = 0;
      #while (A < 2)
        box { <-R * 0.62, -R * 0.11, -10>, <R * 0.62, R * 0.11, -R * 0.05> rotate z * (32 + 17 * I + 90 * A) }
        #local A = A + 1;
      #end
      texture {
        pigment { srgb <0.34, 0.34, 0.35> }
        finish { ambient 0 diffuse 0.5 specular 0.8 roughness 0.006 metallic reflection { 0.25 metallic } }
      }
      translate <SX, Y(SY), -Depth + 1.4>
    }
    #local I = I + 1;
  #end

  // Softbox and room, for the reflections on the satin finish and the screws.
  box {
    <-600, -600, -20>, <600, 600, 20>
    pigment { rgb 1 } finish { ambient 0 diffuse 0 emission 1.6 }
    rotate <-35, -30, 0>
    translate <W / 2, H / 2, 0> + LampDir * 1500
    no_image no_shadow
  }
  sphere {
    <W / 2, H / 2, 0>, 20000 hollow
    pigment { rgb 0.06 } finish { ambient 0 diffuse 0 emission 1 }
    no_image no_shadow
  }
#end
