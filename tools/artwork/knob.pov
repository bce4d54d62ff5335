// Orvane Channel knob, photographed from straight above for a 150-frame filmstrip.
//
// Declared from the command line:
//   Body   0 = freq (blue), 1 = gain (amber), 2 = main (dark grey), 3 = other (green)
//   Pass   0 = the knob itself (transparent background), 1 = the shadow it throws on a desk,
//          2 = the same desk without the knob, to divide by
// The animation clock runs over the frame numbers 0..149; only the knob object turns, the
// camera and the lights stay put, so highlights and shadows stay where the lamp is.
//
// World units: the knob's outer radius is 0.97, the frame is 2.56 wide (100 px per unit at
// 256 px). The camera looks down the y axis; in the picture +z is up and -x is right.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 6 }

#ifndef (Body) #declare Body = 2; #end
#ifndef (Pass) #declare Pass = 0; #end

#declare Frame = clock;
// Pointer angle, clockwise from straight up as seen in the picture.
#declare Angle = -135 + 270 * Frame / 149;

// Picture coordinates (right, up) at height h to world.
#macro P(U, V, H) <-(U), H, V> #end

camera {
  orthographic
  location <0, 20, 0>
  sky z
  look_at <0, 0, 0>
  right -x * 2.56
  up z * 2.56
}

// Studio lamp above the desk: upper left in the picture and slightly towards the viewer,
// about 58 degrees above the desk so the knob's shadow stays short.
#declare LampDir = vnormalize(P(-1.0, 0.85, 2.1));
light_source {
  LampDir * 30
  color rgb 1.15
  area_light x * 4, z * 4, 5, 5
  adaptive 1
  circular
  orient
  area_illumination on
}
// Weak bounce from the desk and room on the opposite side, no shadows of its own.
#if (Pass = 0)
light_source { P(1.5, -1.2, 2.0) * 10 color rgb 0.16 shadowless }
#end

// The lamp's softbox and a dim room, seen only in reflections of the glossy plastic and
// the metal ring: that is what makes a highlight look like a photographed one.
#if (Pass = 0)
box {
  <-3, -0.05, -3>, <3, 0.05, 3>
  pigment { rgb 1 } finish { ambient 0 diffuse 0 emission 2.2 }
  translate LampDir * 12
  no_image no_shadow
}
sphere {
  0, 60 hollow
  pigment { gradient y color_map { [0 rgb 0.02] [0.5 rgb 0.06] [0.85 rgb 0.2] [1 rgb 0.45] } scale 120 translate -60 * y }
  finish { ambient 0 diffuse 0 emission 1 }
  no_image no_shadow
}
#end

// ---------------------------------------------------------------- materials
#switch (Body)
  #case (0) #declare BodyColour = srgb <0.357, 0.494, 0.612>; #break  // #5b7e9c
  #case (1) #declare BodyColour = srgb <0.725, 0.541, 0.306>; #break  // #b98a4e
  #case (3) #declare BodyColour = srgb <0.373, 0.627, 0.478>; #break  // #5fa07a
  #else     #declare BodyColour = srgb <0.215, 0.222, 0.235>;         // dark grey
#end

// Moulded, slightly satin plastic.
#declare BodyTex = texture {
  pigment { color BodyColour }
  finish { ambient 0 diffuse 0.72 specular 0.35 roughness 0.03 reflection { 0.035 } }
}
// Cream inlay of the pointer.
#declare PointerTex = texture {
  pigment { srgb <0.96, 0.93, 0.84> }
  finish { ambient 0 diffuse 0.85 specular 0.35 roughness 0.02 reflection { 0.02 } }
}
// Turned aluminium: concentric lathe marks.
#declare RingTex = texture {
  pigment { srgb <0.74, 0.75, 0.76> }
  normal { onion 0.25 scale 0.004 turbulence 0.02 }
  finish { ambient 0 diffuse 0.35 specular 0.7 roughness 0.006 metallic reflection { 0.35 metallic } brilliance 2 }
}

// ---------------------------------------------------------------- geometry (y up)
#declare SkirtR  = 0.97;   // outer flange
#declare SkirtH  = 0.075;
#declare ConeR0  = 0.86;   // grip, bottom
#declare ConeR1  = 0.665;  // grip, top
#declare ConeY0  = SkirtH;
#declare ConeY1  = 0.50;
#declare CapR    = 0.585;  // coloured cap inside the metal ring
#declare Flutes  = 36;

#declare Skirt = union {
  cylinder { <0, 0, 0>, <0, SkirtH - 0.025, 0>, SkirtR }
  cylinder { <0, 0, 0>, <0, SkirtH, 0>, SkirtR - 0.025 }
  torus { SkirtR - 0.025, 0.025 translate y * (SkirtH - 0.025) }
}

// Fluted grip cone: each flute is a round cutter laid along the cone's slant.
#declare Grip = difference {
  cone { <0, ConeY0 - 0.01, 0>, ConeR0, <0, ConeY1, 0>, ConeR1 }
  #local I = 0;
  #while (I < Flutes)
    cylinder {
      <ConeR0 + 0.022, ConeY0 - 0.05, 0>, <ConeR1 + 0.022, ConeY1 + 0.05, 0>, 0.040
      rotate y * (360 * I / Flutes)
    }
    #local I = I + 1;
  #end
}

// Rounded top edge of the grip carrying the turned metal ring.
// Its profile is a flattened half-round so that its slopes pick up the lamp on one side and
// the room on the other, which is what tells metal from grey paint.
#declare RingMid = (CapR + ConeR1) / 2;
#declare RingHalf = (ConeR1 - CapR) / 2;
#declare Ring = intersection {
  torus { RingMid, RingHalf scale <1, 0.7, 1> translate y * (ConeY1 - 0.012) }
  plane { -y, -(ConeY1 - 0.04) }
}

// Gently domed cap, 0.05 higher in the middle than at the ring: enough curvature for the
// lamp to put a soft sheen on its upper left, as on a moulded knob under a desk light.
#declare DomeH = 0.05;
#declare DomeR = (CapR * CapR + DomeH * DomeH) / (2 * DomeH);
#declare CapTop = ConeY1 - 0.004 + DomeH;
#declare Cap = intersection {
  cylinder { <0, ConeY1 - 0.05, 0>, <0, CapTop + 0.01, 0>, CapR + 0.002 }
  sphere { <0, CapTop - DomeR, 0>, DomeR }
}

// Pointer: a cream inlay in the cap, from near the centre to the ring, rounded at the inner
// end. It stands a hair proud of the dome so that its edges catch a thin line of light.
#declare PointerW = 0.084;
#declare PointerR0 = 0.10;
#declare PointerR1 = CapR + 0.004;
#declare Pointer = intersection {
  sphere { <0, CapTop - DomeR, 0>, DomeR + 0.004 }
  union {
    box { <-PointerW / 2, ConeY1 - 0.05, PointerR0>, <PointerW / 2, CapTop + 0.02, PointerR1> }
    cylinder { <0, ConeY1 - 0.05, PointerR0>, <0, CapTop + 0.02, PointerR0>, PointerW / 2 }
  }
}

#declare Knob = union {
  object { Skirt texture { BodyTex } }
  object { Grip texture { BodyTex } }
  object { Cap texture { BodyTex } }
  object { Ring texture { RingTex } }
  object { Pointer texture { PointerTex } }
  // The pointer sits at +z (picture up) before turning; a positive turn about y moves +z
  // towards +x, which is picture left, so the clockwise angle turns the other way.
  rotate y * -Angle
}

#if (Pass = 0)
  object { Knob }
#else
  #if (Pass = 1) object { Knob no_image } #end
  // Grey, not white, so that the lit desk stays below clipping: the render script divides
  // by the lit value to get the fraction of lamp light the knob takes away.
  plane { y, 0 pigment { rgb 0.5 } finish { ambient 0 diffuse 1 } }
#end
